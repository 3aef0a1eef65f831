#pragma once
// Where the sun stands: NREL's Solar Position Algorithm (Reda & Andreas,
// 2004, corrected 2008), and Spencer's (1971) extraterrestrial irradiance.
// Pure: the caller gives the UTC instant, nothing here reads a clock or a
// time zone. UTC is taken as UT1 (they differ by less than 0.9 s).

namespace sky {

// TT - UT in seconds, close to the observed value of the 2020s.
inline constexpr double kDefaultDeltaT = 69.0;
// Spencer's solar constant, W/m².
inline constexpr double kSolarConstant = 1367.0;

// The Julian day of an instant of the Gregorian calendar; fields may run over
// (hour 25, minute -30) and count on from the date.
double JulianDay(int year, int month, int day, int hour = 0, int minute = 0, double second = 0.0);

// 1 for 1 January.
int DayOfYear(int year, int month, int day);

struct Observer {
  double latitudeDeg = 0.0;      // north positive
  double longitudeDeg = 0.0;     // east positive
  double altitudeM = 0.0;
  double pressureMbar = 1013.25; // for refraction only
  double temperatureC = 12.0;    // for refraction only
};

// Earth's heliocentric ecliptic position of date (VSOP87 as truncated by the
// SPA). jme: Julian ephemeris millennia from J2000.0.
struct HeliocentricEarth {
  double longitudeDeg = 0.0;  // L, 0..360
  double latitudeDeg = 0.0;   // B
  double radiusAu = 0.0;      // R
};
HeliocentricEarth EarthHeliocentric(double jme);

// Nutation in longitude and in obliquity (IAU 1980, 63 terms), degrees.
// jce: Julian ephemeris centuries from J2000.0.
struct Nutation {
  double longitudeDeg = 0.0;  // delta psi
  double obliquityDeg = 0.0;  // delta epsilon
};
Nutation NutationAt(double jce);

// The sun seen from the earth's centre, apparent (aberration and nutation).
struct GeocentricSun {
  double apparentLongitudeDeg = 0.0;   // lambda
  double rightAscensionDeg = 0.0;      // alpha, 0..360
  double declinationDeg = 0.0;         // delta
  double radiusAu = 0.0;               // earth-sun distance
  double siderealTimeDeg = 0.0;        // apparent sidereal time at Greenwich, nu
  double equationOfTimeMin = 0.0;      // apparent minus mean solar time, -20..20
};
GeocentricSun SunGeocentric(double julianDayUt, double deltaT = kDefaultDeltaT);

// The sun seen from the observer.
struct SunPosition {
  double zenithDeg = 0.0;            // topocentric, refraction-corrected
  double azimuthDeg = 0.0;           // from north, eastward; 180 is south
  double declinationDeg = 0.0;       // topocentric
  double hourAngleDeg = 0.0;         // topocentric local hour angle, -180..180, west positive
};
SunPosition SunPositionAt(double julianDayUt, const Observer& observer,
                          double deltaT = kDefaultDeltaT);

// Minutes after 0 h UTC of that date at which the sun crosses the meridian of
// the longitude (east positive); within about a second.
double SolarNoonUtcMinutes(int year, int month, int day, double longitudeDeg,
                           double deltaT = kDefaultDeltaT);

// Extraterrestrial irradiance normal to the beam, W/m², by Spencer's series
// for the earth-sun distance on a day of the year.
double ExtraterrestrialIrradiance(int dayOfYear);

}  // namespace sky
