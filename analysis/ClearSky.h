#pragma once
// The cloudless sky over a site: global, direct and diffuse irradiance by
// Ineichen's (2008) simplified Solis model, the irradiance in the plane of the
// modules by Hay and Davies (1980) plus the ground's reflection, and the 144
// ten-minute slots of one logger day. Pure: the caller says which UTC offset
// the logger's clock had; no time zone is looked up here.

#include <array>
#include <functional>

#include "SolarPosition.h"

namespace sky {

inline constexpr double kSolisAod700 = 0.1;       // aerosol optical depth at 700 nm
inline constexpr double kSolisWaterCm = 1.0;      // precipitable water
inline constexpr double kGroundAlbedo = 0.2;
inline constexpr double kStandardPressurePa = 101325.0;

// Air pressure at an altitude by the standard barometric formula, Pa.
double PressureAtAltitude(double altitudeM);

// W/m²; all zero at night.
struct Irradiance {
  double ghi = 0.0;  // global horizontal
  double dni = 0.0;  // direct normal
  double dhi = 0.0;  // diffuse horizontal
};

struct SolisAtmosphere {
  double aod700 = kSolisAod700;
  double waterCm = kSolisWaterCm;
  double pressurePa = kStandardPressurePa;
};

// Simplified Solis for an apparent zenith and the extraterrestrial normal
// irradiance dniExtra; zero once the zenith reaches 90 degrees. The three
// figures are separate fits: ghi and dni cos z + dhi differ by up to 1.5 %
// with the sun above 30 degrees, by up to 11 W/m² lower down.
Irradiance SolisClearSky(double apparentZenithDeg, double dniExtra, const SolisAtmosphere& atmosphere);

// The same with the site's defaults: aod700 0.1, 1 cm of water, the pressure
// of the altitude, Spencer's dniExtra for the day of the year.
Irradiance ClearSkyIrradiance(double apparentZenithDeg, double altitudeM, int dayOfYear);

// The modules' orientation.
struct ModulePlane {
  double tiltDeg = 0.0;       // 0 flat, 90 upright
  double azimuthDeg = 180.0;  // the way they face, from north eastward; 180 south
};

// Angle between the sun's beam and the plane's normal, 0..180 degrees.
double AngleOfIncidenceDeg(double zenithDeg, double sunAzimuthDeg, const ModulePlane& plane);

// Irradiance on the plane, W/m²: beam (none behind the plane) + sky diffuse
// by Hay-Davies (circumsolar share dni / dniExtra) + the ground's reflection.
struct PlaneIrradiance {
  double beam = 0.0;
  double skyDiffuse = 0.0;
  double groundReflected = 0.0;
  double total() const { return beam + skyDiffuse + groundReflected; }
};
PlaneIrradiance HayDaviesPlaneIrradiance(const Irradiance& sky, double zenithDeg, double sunAzimuthDeg,
                                         const ModulePlane& plane, double dniExtra,
                                         double albedo = kGroundAlbedo);

struct Site {
  double latitudeDeg = 0.0;   // north positive
  double longitudeDeg = 0.0;  // east positive
  double altitudeM = 0.0;
  ModulePlane plane;
};

inline constexpr int kSlotsPerDay = 144;
inline constexpr int kSlotMinutes = 10;

// One ten-minute slot at its middle.
struct ClearSkySlot {
  double zenithDeg = 0.0;   // apparent
  double azimuthDeg = 0.0;
  double ghi = 0.0;
  double dni = 0.0;
  double dhi = 0.0;
  double poa = 0.0;         // in the plane of the modules
};
using ClearSkyDay = std::array<ClearSkySlot, kSlotsPerDay>;

// The logger clock's minute m of a date (0..1439) minus UTC, in minutes.
using UtcOffsetOfMinute = std::function<int(int minuteOfDay)>;

// A logger day's slots: slot i at minute 10 i + 5 of the logger's clock on
// the date, the sun refracted at standard pressure and 12 °C.
ClearSkyDay ClearSkyOfDay(const Site& site, int year, int month, int day, const UtcOffsetOfMinute& utcOffset,
                          double deltaT = kDefaultDeltaT);
// A clock with one offset all day.
ClearSkyDay ClearSkyOfDay(const Site& site, int year, int month, int day, int utcOffsetMinutes,
                          double deltaT = kDefaultDeltaT);

// Hcs, kWh/m²: the day's plane irradiation, each slot standing for 1/6 h.
double ClearSkyPlaneIrradiation(const ClearSkyDay& day);

}  // namespace sky
