/*
 * Models the irradiance of a cloudless day and projects it onto the module plane. For each slot,
 * ClearSkyOfDay converts the logger's clock to UTC, takes the sun's position, runs the Solis fit
 * and passes the result to the Hay-Davies projection; ClearSkyPlaneIrradiation then sums the
 * slots. Extraterrestrial irradiance and air pressure are worked out once per day, before the
 * loop. No state is kept between calls, and a sun at or below the horizon yields zeros.
 */
#include "ClearSky.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sky {
namespace {

constexpr double Radians(double deg) { return deg * std::numbers::pi / 180.0; }
constexpr double Degrees(double rad) { return rad * 180.0 / std::numbers::pi; }

// Rb's divisor stays at or above cos 89°: nearer the horizon the beam ratio
// would run off to infinity for a plane that faces the low sun.
constexpr double kMinimumCosZenith = 0.017452406437283512;

// Simplified Solis's coefficients for one atmosphere (Ineichen 2008).
struct SolisCoefficients {
  double i0Factor;  // I0' / I0: the enhanced extraterrestrial irradiance
  double taub, b;   // beam optical depth and exponent
  double taug, g;   // global
  double taud, d;   // diffuse
};

// Water and pressure enter through logarithms, so both must be above zero. At standard pressure
// lnp is 0 and every pressure term drops out; at 1 cm of water lnw is 0 too.
SolisCoefficients SolisFor(const SolisAtmosphere& atm) {
  const double aod = atm.aod700;
  const double w = atm.waterCm;
  const double lnw = std::log(w);
  const double lnp = std::log(atm.pressurePa / kStandardPressurePa);

  const double i00 = 1.08 * std::pow(w, 0.0051);
  const double i01 = 0.97 * std::pow(w, 0.032);
  const double i02 = 0.12 * std::pow(w, 0.56);
  const double i0Factor = i02 * aod * aod + i01 * aod + i00 + 0.071 * lnp;

  const double tb1 = 1.82 + 0.056 * lnw + 0.0071 * lnw * lnw;
  const double tb0 = 0.33 + 0.045 * lnw + 0.0096 * lnw * lnw;
  const double tbp = 0.0089 * w + 0.13;
  // With the default aerosol and water at standard pressure this is 1.82 x 0.1 + 0.33 = 0.512.
  const double taub = tb1 * aod + tb0 + tbp * lnp;
  const double b1 = 0.00925 * aod * aod + 0.0148 * aod - 0.0172;
  const double b0 = -0.7565 * aod * aod + 0.5057 * aod + 0.4557;
  const double b = b1 * lnw + b0;

  const double tg1 = 1.24 + 0.047 * lnw + 0.0061 * lnw * lnw;
  const double tg0 = 0.27 + 0.043 * lnw + 0.0090 * lnw * lnw;
  const double tgp = 0.0079 * w + 0.1;
  const double taug = tg1 * aod + tg0 + tgp * lnp;
  const double g = -0.0147 * lnw - 0.3079 * aod * aod + 0.2846 * aod + 0.3798;

  // The diffuse depth has its own fit for very clear air.
  double td4, td3, td2, td1, td0, tdp;
  if (aod < 0.05) {
    td4 = 86.0 * w - 13800.0;
    td3 = -3.11 * w + 79.4;
    td2 = -0.23 * w + 74.8;
    td1 = 0.092 * w - 8.86;
    td0 = 0.0042 * w + 3.12;
    tdp = -0.83 * std::pow(1.0 + aod, -17.2);
  } else {
    td4 = -0.21 * w + 11.6;
    td3 = 0.27 * w - 20.7;
    td2 = -0.134 * w + 15.5;
    td1 = 0.0554 * w - 5.71;
    td0 = 0.0057 * w + 2.94;
    tdp = -0.71 * std::pow(1.0 + aod, -15.0);
  }
  // A fourth-degree polynomial in aod in nested form, plus the pressure term.
  const double taud = (((td4 * aod + td3) * aod + td2) * aod + td1) * aod + td0 + tdp * lnp;
  const double dp = 1.0 / (18.0 + 152.0 * aod);
  const double d = -0.337 * aod * aod + 0.63 * aod + 0.116 + dp * lnp;

  return SolisCoefficients{i0Factor, taub, b, taug, g, taud, d};
}

// The dot product of the sun's direction and the plane's normal. It is negative with the sun
// behind the plane, and for a flat plane it equals the cosine of the zenith.
double CosAngleOfIncidence(double zenithDeg, double sunAzimuthDeg, const ModulePlane& plane) {
  const double z = Radians(zenithDeg), tilt = Radians(plane.tiltDeg);
  return std::cos(z) * std::cos(tilt) +
         std::sin(z) * std::sin(tilt) * std::cos(Radians(sunAzimuthDeg - plane.azimuthDeg));
}

}  // namespace

double PressureAtAltitude(double altitudeM) {
  // Gives 101325 Pa at sea level and about 89.9 kPa at 1000 m. The base turns negative above
  // roughly 44.3 km, where the power is no longer defined.
  return kStandardPressurePa * std::pow(1.0 - 2.25577e-5 * altitudeM, 5.25588);
}

Irradiance SolisClearSky(double apparentZenithDeg, double dniExtra, const SolisAtmosphere& atmosphere) {
  // The negation also sends a NaN zenith here. From 90 degrees on, the sine of the elevation is
  // zero or negative and the powers below would break down.
  if (!(apparentZenithDeg < 90.0)) return Irradiance{};
  const double sinElevation = std::cos(Radians(apparentZenithDeg));
  const SolisCoefficients c = SolisFor(atmosphere);
  const double i0 = dniExtra * c.i0Factor;
  Irradiance sky;
  sky.dni = i0 * std::exp(-c.taub / std::pow(sinElevation, c.b));
  // Only the global figure is scaled by the sine of the elevation: its fit describes the beam's
  // direction, while ghi is wanted on the horizontal.
  sky.ghi = i0 * std::exp(-c.taug / std::pow(sinElevation, c.g)) * sinElevation;
  sky.dhi = i0 * std::exp(-c.taud / std::pow(sinElevation, c.d));
  return sky;
}

Irradiance ClearSkyIrradiance(double apparentZenithDeg, double altitudeM, int dayOfYear) {
  SolisAtmosphere atmosphere;
  atmosphere.pressurePa = PressureAtAltitude(altitudeM);
  return SolisClearSky(apparentZenithDeg, ExtraterrestrialIrradiance(dayOfYear), atmosphere);
}

double AngleOfIncidenceDeg(double zenithDeg, double sunAzimuthDeg, const ModulePlane& plane) {
  // Rounding can push the cosine slightly past 1, for which acos returns NaN.
  return Degrees(std::acos(std::clamp(CosAngleOfIncidence(zenithDeg, sunAzimuthDeg, plane), -1.0, 1.0)));
}

PlaneIrradiance HayDaviesPlaneIrradiance(const Irradiance& sky, double zenithDeg, double sunAzimuthDeg,
                                         const ModulePlane& plane, double dniExtra, double albedo) {
  if (!(zenithDeg < 90.0)) return PlaneIrradiance{};
  const double cosAoi = std::max(0.0, CosAngleOfIncidence(zenithDeg, sunAzimuthDeg, plane));
  const double cosTilt = std::cos(Radians(plane.tiltDeg));
  // Converts horizontal beam irradiance to the plane's: with the zenith at 60 degrees and the
  // plane facing the sun squarely, 1 / 0.5 = 2.
  const double rb = cosAoi / std::max(std::cos(Radians(zenithDeg)), kMinimumCosZenith);
  // Without extraterrestrial irradiance there is no share to form, and the whole diffuse part is
  // treated as coming evenly from the sky.
  const double anisotropy = dniExtra > 0.0 ? std::clamp(sky.dni / dniExtra, 0.0, 1.0) : 0.0;

  PlaneIrradiance poa;
  poa.beam = sky.dni * cosAoi;
  // For a flat plane rb is 1 while the sun stands more than a degree high, so this reduces to dhi
  // and the ground term to zero.
  poa.skyDiffuse = sky.dhi * (anisotropy * rb + (1.0 - anisotropy) * (1.0 + cosTilt) / 2.0);
  // An upright plane sees half the ground: with an albedo of 0.2 it receives a tenth of ghi.
  poa.groundReflected = sky.ghi * albedo * (1.0 - cosTilt) / 2.0;
  return poa;
}

ClearSkyDay ClearSkyOfDay(const Site& site, int year, int month, int day, const UtcOffsetOfMinute& utcOffset,
                          double deltaT) {
  const double midnight = JulianDay(year, month, day);
  const double dniExtra = ExtraterrestrialIrradiance(DayOfYear(year, month, day));
  SolisAtmosphere atmosphere;
  atmosphere.pressurePa = PressureAtAltitude(site.altitudeM);
  Observer observer;
  observer.latitudeDeg = site.latitudeDeg;
  observer.longitudeDeg = site.longitudeDeg;
  observer.altitudeM = site.altitudeM;

  ClearSkyDay slots{};
  for (int i = 0; i < kSlotsPerDay; ++i) {
    const int clockMinute = kSlotMinutes * i + kSlotMinutes / 2;
    // May fall outside 0 to 1439. With an offset of 60 the first slot, at minute 5, becomes -55,
    // and adding it to the Julian day lands on the previous UTC date as it should.
    const double utcMinute = clockMinute - utcOffset(clockMinute);
    const SunPosition sun = SunPositionAt(midnight + utcMinute / 1440.0, observer, deltaT);
    // Uses the same apparent zenith as the projection below, so both turn to zero at the same
    // moment.
    const Irradiance irradiance = SolisClearSky(sun.zenithDeg, dniExtra, atmosphere);
    ClearSkySlot& slot = slots[i];
    slot.zenithDeg = sun.zenithDeg;
    slot.azimuthDeg = sun.azimuthDeg;
    slot.ghi = irradiance.ghi;
    slot.dni = irradiance.dni;
    slot.dhi = irradiance.dhi;
    slot.poa = HayDaviesPlaneIrradiance(irradiance, sun.zenithDeg, sun.azimuthDeg, site.plane, dniExtra).total();
  }
  return slots;
}

ClearSkyDay ClearSkyOfDay(const Site& site, int year, int month, int day, int utcOffsetMinutes,
                          double deltaT) {
  // Wraps the fixed offset in a function that ignores the minute, so both overloads share one
  // calculation.
  return ClearSkyOfDay(site, year, month, day, [utcOffsetMinutes](int) { return utcOffsetMinutes; }, deltaT);
}

double ClearSkyPlaneIrradiation(const ClearSkyDay& day) {
  double whPerM2 = 0.0;
  // A slot at 600 W/m² adds 600 x 10 / 60 = 100 Wh/m².
  for (const ClearSkySlot& slot : day) whPerM2 += slot.poa * kSlotMinutes / 60.0;
  return whPerM2 / 1000.0;
}

}  // namespace sky
