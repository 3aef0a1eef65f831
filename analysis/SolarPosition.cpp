/*
 * Computes the sun's direction for an observer, the time of solar noon and the irradiance above
 * the atmosphere. SunPositionAt takes the sun as seen from the earth's centre from SunGeocentric,
 * shifts it to the observer's place and adds refraction. SunGeocentric in turn combines
 * EarthHeliocentric, NutationAt and the mean obliquity, all fed with the same ephemeris time in
 * different units. SolarNoonUtcMinutes uses the equation of time from that same result, while
 * ExtraterrestrialIrradiance needs nothing but the day number. No state is kept between calls, and
 * angles in the result structs are in degrees.
 */
#include "SolarPosition.h"

#include <cmath>
#include <initializer_list>
#include <iterator>
#include <numbers>
#include <span>

namespace sky {
namespace {

constexpr double kPi = std::numbers::pi;
// The Julian day of 1 January 2000, 12 h, from which the centuries and millennia below are
// counted.
constexpr double kJ2000 = 2451545.0;

constexpr double Radians(double deg) { return deg * kPi / 180.0; }
constexpr double Degrees(double rad) { return rad * 180.0 / kPi; }

// Brings an angle into one turn. fmod keeps the sign of its first argument, so -30 stays -30 there
// and needs the added turn to become 330.
double Limit360(double deg) {
  const double r = std::fmod(deg, 360.0);
  return r < 0.0 ? r + 360.0 : r;
}

// One periodic term A cos(B + C x).
struct Term {
  // b is a phase in radians and c a rate in radians per millennium, as x is jme: 6283.07585 is
  // close to 1000 turns, one a year.
  double a, b, c;
};

// Earth's periodic terms (SPA table A4.2): amplitudes in 1e-8 rad or AU.
constexpr Term kL0[] = {
    {175347046, 0, 0},
    {3341656, 4.6692568, 6283.07585},
    {34894, 4.6261, 12566.1517},
    {3497, 2.7441, 5753.3849},
    {3418, 2.8289, 3.5231},
    {3136, 3.6277, 77713.7715},
    {2676, 4.4181, 7860.4194},
    {2343, 6.1352, 3930.2097},
    {1324, 0.7425, 11506.7698},
    {1273, 2.0371, 529.691},
    {1199, 1.1096, 1577.3435},
    {990, 5.233, 5884.927},
    {902, 2.045, 26.298},
    {857, 3.508, 398.149},
    {780, 1.179, 5223.694},
    {753, 2.533, 5507.553},
    {505, 4.583, 18849.228},
    {492, 4.205, 775.523},
    {357, 2.92, 0.067},
    {317, 5.849, 11790.629},
    {284, 1.899, 796.298},
    {271, 0.315, 10977.079},
    {243, 0.345, 5486.778},
    {206, 4.806, 2544.314},
    {205, 1.869, 5573.143},
    {202, 2.458, 6069.777},
    {156, 0.833, 213.299},
    {132, 3.411, 2942.463},
    {126, 1.083, 20.775},
    {115, 0.645, 0.98},
    {103, 0.636, 4694.003},
    {102, 0.976, 15720.839},
    {102, 4.267, 7.114},
    {99, 6.21, 2146.17},
    {98, 0.68, 155.42},
    {86, 5.98, 161000.69},
    {85, 1.3, 6275.96},
    {85, 3.67, 71430.7},
    {80, 1.81, 17260.15},
    {79, 3.04, 12036.46},
    {75, 1.76, 5088.63},
    {74, 3.5, 3154.69},
    {74, 4.68, 801.82},
    {70, 0.83, 9437.76},
    {62, 3.98, 8827.39},
    {61, 1.82, 7084.9},
    {57, 2.78, 6286.6},
    {56, 4.39, 14143.5},
    {56, 3.47, 6279.55},
    {52, 0.19, 12139.55},
    {52, 1.33, 1748.02},
    {51, 0.28, 5856.48},
    {49, 0.49, 1194.45},
    {41, 5.37, 8429.24},
    {41, 2.4, 19651.05},
    {39, 6.17, 10447.39},
    {37, 6.04, 10213.29},
    {37, 2.57, 1059.38},
    {36, 1.71, 2352.87},
    {36, 1.78, 6812.77},
    {33, 0.59, 17789.85},
    {30, 0.44, 83996.85},
    {30, 2.74, 1349.87},
    {25, 3.16, 4690.48},
};
// Factors of jme to the first power. The first term has neither phase nor rate, so its cosine is 1
// and it carries the steady motion along the orbit: 6283.31966747 rad per millennium, about one
// turn a year.
constexpr Term kL1[] = {
    {628331966747, 0, 0},
    {206059, 2.678235, 6283.07585},
    {4303, 2.6351, 12566.1517},
    {425, 1.59, 3.523},
    {119, 5.796, 26.298},
    {109, 2.966, 1577.344},
    {93, 2.59, 18849.23},
    {72, 1.14, 529.69},
    {68, 1.87, 398.15},
    {67, 4.41, 5507.55},
    {59, 2.89, 5223.69},
    {56, 2.17, 155.42},
    {45, 0.4, 796.3},
    {36, 0.47, 775.52},
    {29, 2.65, 7.11},
    {21, 5.34, 0.98},
    {19, 1.85, 5486.78},
    {19, 4.97, 213.3},
    {17, 2.99, 6275.96},
    {16, 0.03, 2544.31},
    {16, 1.43, 2146.17},
    {15, 1.21, 10977.08},
    {12, 2.83, 1748.02},
    {12, 3.26, 5088.63},
    {12, 5.27, 1194.45},
    {12, 2.08, 4694},
    {11, 0.77, 553.57},
    {10, 1.3, 6286.6},
    {10, 4.24, 1349.87},
    {9, 2.7, 242.73},
    {9, 5.64, 951.72},
    {8, 5.3, 2352.87},
    {6, 2.65, 9437.76},
    {6, 4.67, 4690.48},
};
constexpr Term kL2[] = {
    {52919, 0, 0},
    {8720, 1.0721, 6283.0758},
    {309, 0.867, 12566.152},
    {27, 0.05, 3.52},
    {16, 5.19, 26.3},
    {16, 3.68, 155.42},
    {10, 0.76, 18849.23},
    {9, 2.06, 77713.77},
    {7, 0.83, 775.52},
    {5, 4.66, 1577.34},
    {4, 1.03, 7.11},
    {4, 3.44, 5573.14},
    {3, 5.14, 796.3},
    {3, 6.05, 5507.55},
    {3, 1.19, 242.73},
    {3, 6.12, 529.69},
    {3, 0.31, 398.15},
    {3, 2.28, 553.57},
    {2, 4.38, 5223.69},
    {2, 3.75, 0.98},
};
constexpr Term kL3[] = {
    {289, 5.844, 6283.076}, {35, 0, 0},          {17, 5.49, 12566.15}, {3, 5.2, 155.42},
    {1, 4.72, 3.52},        {1, 5.3, 18849.23}, {1, 5.97, 242.73},
};
constexpr Term kL4[] = {{114, 3.142, 0}, {8, 4.13, 6283.08}, {1, 3.84, 12566.15}};
constexpr Term kL5[] = {{1, 3.14, 0}};

// The largest latitude amplitude is 280e-8 rad, about 0.00016 degrees, so the earth hardly leaves
// the ecliptic and two series are enough.
constexpr Term kB0[] = {
    {280, 3.199, 84334.662}, {102, 5.422, 5507.553}, {80, 3.88, 5223.69},
    {44, 3.7, 2352.87},      {32, 4, 1577.34},
};
constexpr Term kB1[] = {{9, 3.9, 5507.55}, {6, 1.73, 5223.69}};

// The first term is the mean level of the distance, 1.00013989 AU; the second swings it by about
// 0.0167 AU either way in the course of a year.
constexpr Term kR0[] = {
    {100013989, 0, 0},
    {1670700, 3.0984635, 6283.07585},
    {13956, 3.05525, 12566.1517},
    {3084, 5.1985, 77713.7715},
    {1628, 1.1739, 5753.3849},
    {1576, 2.8469, 7860.4194},
    {925, 5.453, 11506.77},
    {542, 4.564, 3930.21},
    {472, 3.661, 5884.927},
    {346, 0.964, 5507.553},
    {329, 5.9, 5223.694},
    {307, 0.299, 5573.143},
    {243, 4.273, 11790.629},
    {212, 5.847, 1577.344},
    {186, 5.022, 10977.079},
    {175, 3.012, 18849.228},
    {110, 5.055, 5486.778},
    {98, 0.89, 6069.78},
    {86, 5.69, 15720.84},
    {86, 1.27, 161000.69},
    {65, 0.27, 17260.15},
    {63, 0.92, 529.69},
    {57, 2.01, 83996.85},
    {56, 5.24, 71430.7},
    {49, 3.25, 2544.31},
    {47, 2.58, 775.52},
    {45, 5.54, 9437.76},
    {43, 6.01, 6275.96},
    {39, 5.36, 4694},
    {38, 2.39, 8827.39},
    {37, 0.83, 19651.05},
    {37, 4.9, 12139.55},
    {36, 1.67, 12036.46},
    {35, 1.84, 2942.46},
    {33, 0.24, 7084.9},
    {32, 0.18, 5088.63},
    {32, 1.78, 398.15},
    {28, 1.21, 6286.6},
    {28, 1.9, 6279.55},
    {26, 4.59, 10447.39},
};
constexpr Term kR1[] = {
    {103019, 1.10749, 6283.07585}, {1721, 1.0644, 12566.1517}, {702, 3.142, 0},
    {32, 1.02, 18849.23},          {31, 2.84, 5507.55},        {25, 1.32, 5223.69},
    {18, 1.42, 1577.34},           {10, 5.91, 10977.08},       {9, 1.42, 6275.96},
    {9, 0.27, 5486.78},
};
constexpr Term kR2[] = {
    {4359, 5.7846, 6283.0758}, {124, 5.579, 12566.152}, {12, 3.14, 0},
    {9, 3.63, 77713.77},       {6, 1.87, 5573.14},      {3, 5.47, 18849.23},
};
constexpr Term kR3[] = {{145, 4.273, 6283.076}, {7, 3.92, 12566.15}};
constexpr Term kR4[] = {{4, 2.56, 6283.08}};

double SumOfTerms(std::span<const Term> terms, double jme) {
  double sum = 0.0;
  for (const Term& t : terms) sum += t.a * std::cos(t.b + t.c * jme);
  return sum;
}

// sum over i of (sum of series i) x jme^i, / 1e8.
double SeriesValue(std::span<const std::span<const Term>> series, double jme) {
  double value = 0.0;
  // Starts at jme^0 and gains one factor after each series, so a series gets its power from its
  // place in the caller's list.
  double power = 1.0;
  for (const std::span<const Term> s : series) {
    value += SumOfTerms(s, jme) * power;
    power *= jme;
  }
  return value / 1e8;
}

// Nutation terms (SPA table A4.3): multiples of D, M, M', F, Omega; then
// a + b jce (sin, longitude) and c + d jce (cos, obliquity) in 0.0001".
struct NutationTerm {
  // The order must be that of the array x in NutationAt, which pairs angles and multipliers by
  // index.
  int y[5];
  double a, b, c, d;
};
// The first row outweighs the others: -171996 units of 0.0001" are about -17.2" in longitude, and
// 92025 units are 9.2" in obliquity.
constexpr NutationTerm kNutation[] = {
    {{0, 0, 0, 0, 1}, -171996, -174.2, 92025, 8.9},
    {{-2, 0, 0, 2, 2}, -13187, -1.6, 5736, -3.1},
    {{0, 0, 0, 2, 2}, -2274, -0.2, 977, -0.5},
    {{0, 0, 0, 0, 2}, 2062, 0.2, -895, 0.5},
    {{0, 1, 0, 0, 0}, 1426, -3.4, 54, -0.1},
    {{0, 0, 1, 0, 0}, 712, 0.1, -7, 0},
    {{-2, 1, 0, 2, 2}, -517, 1.2, 224, -0.6},
    {{0, 0, 0, 2, 1}, -386, -0.4, 200, 0},
    {{0, 0, 1, 2, 2}, -301, 0, 129, -0.1},
    {{-2, -1, 0, 2, 2}, 217, -0.5, -95, 0.3},
    {{-2, 0, 1, 0, 0}, -158, 0, 0, 0},
    {{-2, 0, 0, 2, 1}, 129, 0.1, -70, 0},
    {{0, 0, -1, 2, 2}, 123, 0, -53, 0},
    {{2, 0, 0, 0, 0}, 63, 0, 0, 0},
    {{0, 0, 1, 0, 1}, 63, 0.1, -33, 0},
    {{2, 0, -1, 2, 2}, -59, 0, 26, 0},
    {{0, 0, -1, 0, 1}, -58, -0.1, 32, 0},
    {{0, 0, 1, 2, 1}, -51, 0, 27, 0},
    {{-2, 0, 2, 0, 0}, 48, 0, 0, 0},
    {{0, 0, -2, 2, 1}, 46, 0, -24, 0},
    {{2, 0, 0, 2, 2}, -38, 0, 16, 0},
    {{0, 0, 2, 2, 2}, -31, 0, 13, 0},
    {{0, 0, 2, 0, 0}, 29, 0, 0, 0},
    {{-2, 0, 1, 2, 2}, 29, 0, -12, 0},
    {{0, 0, 0, 2, 0}, 26, 0, 0, 0},
    {{-2, 0, 0, 2, 0}, -22, 0, 0, 0},
    {{0, 0, -1, 2, 1}, 21, 0, -10, 0},
    {{0, 2, 0, 0, 0}, 17, -0.1, 0, 0},
    {{2, 0, -1, 0, 1}, 16, 0, -8, 0},
    {{-2, 2, 0, 2, 2}, -16, 0.1, 7, 0},
    {{0, 1, 0, 0, 1}, -15, 0, 9, 0},
    {{-2, 0, 1, 0, 1}, -13, 0, 7, 0},
    {{0, -1, 0, 0, 1}, -12, 0, 6, 0},
    {{0, 0, 2, -2, 0}, 11, 0, 0, 0},
    {{2, 0, -1, 2, 1}, -10, 0, 5, 0},
    {{2, 0, 1, 2, 2}, -8, 0, 3, 0},
    {{0, 1, 0, 2, 2}, 7, 0, -3, 0},
    {{-2, 1, 1, 0, 0}, -7, 0, 0, 0},
    {{0, -1, 0, 2, 2}, -7, 0, 3, 0},
    {{2, 0, 0, 2, 1}, -7, 0, 3, 0},
    {{2, 0, 1, 0, 0}, 6, 0, 0, 0},
    {{-2, 0, 2, 2, 2}, 6, 0, -3, 0},
    {{-2, 0, 1, 2, 1}, 6, 0, -3, 0},
    {{2, 0, -2, 0, 1}, -6, 0, 3, 0},
    {{2, 0, 0, 0, 1}, -6, 0, 3, 0},
    {{0, -1, 1, 0, 0}, 5, 0, 0, 0},
    {{-2, -1, 0, 2, 1}, -5, 0, 3, 0},
    {{-2, 0, 0, 0, 1}, -5, 0, 3, 0},
    {{0, 0, 2, 2, 1}, -5, 0, 3, 0},
    {{-2, 0, 2, 0, 1}, 4, 0, 0, 0},
    {{-2, 1, 0, 2, 1}, 4, 0, 0, 0},
    {{0, 0, 1, -2, 0}, 4, 0, 0, 0},
    {{-1, 0, 1, 0, 0}, -4, 0, 0, 0},
    {{-2, 1, 0, 0, 0}, -4, 0, 0, 0},
    {{1, 0, 0, 0, 0}, -4, 0, 0, 0},
    {{0, 0, 1, 2, 0}, 3, 0, 0, 0},
    {{0, 0, -2, 2, 2}, -3, 0, 0, 0},
    {{-1, -1, 1, 0, 0}, -3, 0, 0, 0},
    {{0, 1, 1, 0, 0}, -3, 0, 0, 0},
    {{0, -1, 1, 2, 2}, -3, 0, 0, 0},
    {{2, -1, -1, 2, 2}, -3, 0, 0, 0},
    {{0, 0, 3, 2, 2}, -3, 0, 0, 0},
    {{2, -1, 0, 2, 2}, -3, 0, 0, 0},
};

// Evaluates from the highest power down, though the coefficients are listed from the constant
// upwards. For {1, 2, 3} at x = 2 the value runs 3, 8, 17, which is 1 + 2 x 2 + 3 x 4.
double Polynomial(std::initializer_list<double> coefficients, double x) {
  double value = 0.0;
  for (auto c = std::rbegin(coefficients); c != std::rend(coefficients); ++c) value = value * x + *c;
  return value;
}

// Mean obliquity of the ecliptic (Laskar), degrees.
double MeanObliquityDeg(double jme) {
  // The polynomial counts in units of ten thousand years, hence a tenth of jme. Its coefficients
  // are arcseconds: at u = 0 it gives 84381.448 / 3600, about 23.4393 degrees.
  const double u = jme / 10.0;
  return Polynomial({84381.448, -4680.93, -1.55, 1999.25, -51.38, -249.67, -39.05, 7.12, 27.87,
                     5.79, 2.45},
                    u) /
         3600.0;
}

// Sun's mean longitude, degrees, for the equation of time.
double SunMeanLongitudeDeg(double jme) {
  // The linear term makes about 1000 turns per millennium, so the sum has to be reduced to one
  // turn before it is compared with the right ascension.
  return Limit360(280.4664567 + 360007.6982779 * jme + 0.03032028 * jme * jme +
                  std::pow(jme, 3) / 49931.0 - std::pow(jme, 4) / 15300.0 -
                  std::pow(jme, 5) / 2000000.0);
}

// Refraction lift of the sun's elevation e0 (degrees) at pressure and
// temperature; none once the sun's upper limb is below the horizon.
double RefractionDeg(double e0, double pressureMbar, double temperatureC) {
  constexpr double kSunRadius = 0.26667;
  constexpr double kHorizonRefraction = 0.5667;
  // The limit is -0.83337 degrees. It also keeps e0 away from -5.11, where the inner division
  // would have a zero divisor.
  if (e0 < -(kSunRadius + kHorizonRefraction)) return 0.0;
  // The first two factors scale for the air's density and are 1 at 1010 mbar and 10 degrees
  // Celsius. The rest is in arcminutes until the 60 makes it degrees: at e0 = 0 under those
  // conditions the lift is about 0.483 degrees.
  return (pressureMbar / 1010.0) * (283.0 / (273.0 + temperatureC)) * 1.02 /
         (60.0 * std::tan(Radians(e0 + 10.3 / (e0 + 5.11))));
}

}  // namespace

double JulianDay(int year, int month, int day, int hour, int minute, double second) {
  // The time becomes a fraction of the day and is added outside the floor calls below, so hours or
  // minutes out of range simply carry over into neighbouring days.
  const double dayFraction = day + (hour + (minute + second / 60.0) / 60.0) / 24.0;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year. 1 January 2000 becomes month 13 of 1999.
  if (month < 3) {
    month += 12;
    year -= 1;
  }
  // b corrects for the century years that the Gregorian calendar leaves without a leap day. For
  // 1999, a = 19 and b = 2 - 19 + 4 = -13.
  const double a = std::floor(year / 100.0);
  const double b = 2.0 - a + std::floor(a / 4.0);
  // For 1 January 2000, 0 h, this is 2452653 + 428 + 1 - 13 - 1524.5 = 2451544.5, half a day
  // before kJ2000. The extra 0.0001 in 30.6001 keeps a whole product such as 30.6 x 5 = 153 from
  // being floored to 152 by rounding.
  return std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + dayFraction +
         b - 1524.5;
}

int DayOfYear(int year, int month, int day) {
  // Both days are taken at 0 h and end in .5, so the difference is whole and the cast cuts nothing
  // off. 1 March 2024 lies 31 + 29 = 60 days after 1 January and gives 61.
  return int(JulianDay(year, month, day) - JulianDay(year, 1, 1)) + 1;
}

HeliocentricEarth EarthHeliocentric(double jme) {
  // The place of a table in its list is its power of jme, so the order must not change. L and B
  // leave SeriesValue in radians and are converted, while R is already in AU. B is not wrapped,
  // because SunGeocentric needs its sign.
  static constexpr std::span<const Term> kL[] = {kL0, kL1, kL2, kL3, kL4, kL5};
  static constexpr std::span<const Term> kB[] = {kB0, kB1};
  static constexpr std::span<const Term> kR[] = {kR0, kR1, kR2, kR3, kR4};
  return HeliocentricEarth{Limit360(Degrees(SeriesValue(kL, jme))), Degrees(SeriesValue(kB, jme)),
                           SeriesValue(kR, jme)};
}

Nutation NutationAt(double jce) {
  // Mean elongation of the moon, mean anomalies of sun and moon, the moon's
  // argument of latitude and its ascending node's longitude, degrees.
  const double x[5] = {
      Polynomial({297.85036, 445267.111480, -0.0019142, 1.0 / 189474.0}, jce),
      Polynomial({357.52772, 35999.050340, -0.0001603, -1.0 / 300000.0}, jce),
      Polynomial({134.96298, 477198.867398, 0.0086972, 1.0 / 56250.0}, jce),
      Polynomial({93.27191, 483202.017538, -0.0036825, 1.0 / 327270.0}, jce),
      Polynomial({125.04452, -1934.136261, 0.0020708, 1.0 / 450000.0}, jce),
  };
  double psi = 0.0, epsilon = 0.0;
  for (const NutationTerm& t : kNutation) {
    double argument = 0.0;
    // The angles in x may be many turns large; they need no reduction, as the sine and cosine of
    // their combination repeat.
    for (int j = 0; j < 5; ++j) argument += x[j] * t.y[j];
    argument = Radians(argument);
    psi += (t.a + t.b * jce) * std::sin(argument);
    epsilon += (t.c + t.d * jce) * std::cos(argument);
  }
  // The sums are in units of 0.0001", and 10000 x 3600 = 36000000 of them make a degree.
  return Nutation{psi / 36000000.0, epsilon / 36000000.0};
}

GeocentricSun SunGeocentric(double julianDayUt, double deltaT) {
  // Two time scales run side by side. The orbit, nutation and obliquity follow jde, which is
  // deltaT ahead, while sidereal time follows the earth's rotation and so uses julianDayUt and jc.
  // Taking jde for the sidereal time would turn the sky by about 0.29 degrees at 69 s.
  const double jde = julianDayUt + deltaT / 86400.0;
  const double jc = (julianDayUt - kJ2000) / 36525.0;
  const double jce = (jde - kJ2000) / 36525.0;
  const double jme = jce / 10.0;

  const HeliocentricEarth earth = EarthHeliocentric(jme);
  // Seen from the earth, the sun stands opposite to the earth as seen from the sun: the longitude
  // turns by 180 degrees and the latitude changes its sign.
  const double theta = Limit360(earth.longitudeDeg + 180.0);
  const double beta = -earth.latitudeDeg;
  const Nutation nutation = NutationAt(jce);
  const double epsilon = MeanObliquityDeg(jme) + nutation.obliquityDeg;
  // Aberration sets the sun back by about 20.5", or 0.0057 degrees, and by slightly less when the
  // earth is farther away.
  const double aberration = -20.4898 / (3600.0 * earth.radiusAu);
  const double lambda = theta + nutation.longitudeDeg + aberration;

  // The rate is a full turn plus almost one degree a day, as the stars return to the meridian
  // sooner than the sun does.
  const double meanSidereal = Limit360(280.46061837 + 360.98564736629 * (julianDayUt - kJ2000) +
                                       0.000387933 * jc * jc - jc * jc * jc / 38710000.0);
  // Nutation moves the equinox from which sidereal time is counted; its share along the equator
  // turns mean into apparent sidereal time.
  const double sidereal = meanSidereal + nutation.longitudeDeg * std::cos(Radians(epsilon));

  const double l = Radians(lambda), e = Radians(epsilon), b = Radians(beta);
  // atan2 sees the signs of both parts and so finds the right quadrant; an arctangent of their
  // quotient could not tell alpha from alpha + 180.
  const double alpha =
      Limit360(Degrees(std::atan2(std::sin(l) * std::cos(e) - std::tan(b) * std::sin(e), std::cos(l))));
  const double delta =
      Degrees(std::asin(std::sin(b) * std::cos(e) + std::cos(b) * std::sin(e) * std::sin(l)));

  // The factor 4 turns degrees into minutes, since 360 degrees correspond to 1440 minutes.
  double eotMin = 4.0 * (SunMeanLongitudeDeg(jme) - 0.0057183 - alpha +
                         nutation.longitudeDeg * std::cos(e));
  eotMin = std::fmod(eotMin, 1440.0);  // the mean longitude and alpha wrap apart
  // Undoes a wrap of just one of the two angles. A mean longitude of 359 and an alpha of 1 differ
  // by 358 degrees or 1432 minutes, which becomes -8.
  if (eotMin > 20.0) eotMin -= 1440.0;
  if (eotMin < -20.0) eotMin += 1440.0;

  return GeocentricSun{Limit360(lambda), alpha, delta, earth.radiusAu, Limit360(sidereal), eotMin};
}

SunPosition SunPositionAt(double julianDayUt, const Observer& observer, double deltaT) {
  const GeocentricSun sun = SunGeocentric(julianDayUt, deltaT);
  const double phi = Radians(observer.latitudeDeg);
  const double delta = Radians(sun.declinationDeg);
  // Local sidereal time less right ascension: 0 with the sun on the meridian, growing as it moves
  // west.
  const double h = Radians(Limit360(sun.siderealTimeDeg + observer.longitudeDeg - sun.rightAscensionDeg));

  // Parallax: the observer sits off the earth's centre.
  const double xi = Radians(8.794 / (3600.0 * sun.radiusAu));
  // 0.99664719 is the ratio of the earth's polar to its equatorial radius. u is the latitude
  // reduced for that flattening, and x and y are the observer's distances from the axis and from
  // the equatorial plane, in equatorial radii of 6378140 m.
  const double u = std::atan(0.99664719 * std::tan(phi));
  const double x = std::cos(u) + observer.altitudeM / 6378140.0 * std::cos(phi);
  const double y = 0.99664719 * std::sin(u) + observer.altitudeM / 6378140.0 * std::sin(phi);
  const double denominator = std::cos(delta) - x * std::sin(xi) * std::cos(h);
  const double dAlpha = std::atan2(-x * std::sin(xi) * std::sin(h), denominator);
  const double deltaTopo = std::atan2((std::sin(delta) - y * std::sin(xi)) * std::cos(dAlpha), denominator);
  // The parallax changes the right ascension by dAlpha, and the hour angle falls by as much as the
  // right ascension rises.
  const double hTopo = h - dAlpha;

  // The elevation without air, which RefractionDeg takes as its input, so it has to be complete
  // before the lift is added.
  const double e0 = Degrees(std::asin(std::sin(phi) * std::sin(deltaTopo) +
                                      std::cos(phi) * std::cos(deltaTopo) * std::cos(hTopo)));
  const double e = e0 + RefractionDeg(e0, observer.pressureMbar, observer.temperatureC);
  // Counted from south towards west, hence the 180 added on return. At hour angle 0 with the sun
  // south of the zenith gamma is 0, and the azimuth becomes 180.
  const double gamma = Degrees(std::atan2(
      std::sin(hTopo), std::cos(hTopo) * std::sin(phi) - std::tan(deltaTopo) * std::cos(phi)));

  // Folded so that the morning is negative: 350 becomes -10, which is 40 minutes before the
  // meridian.
  double hourAngle = Limit360(Degrees(hTopo));
  if (hourAngle > 180.0) hourAngle -= 360.0;
  return SunPosition{90.0 - e, Limit360(gamma + 180.0), Degrees(deltaTopo), hourAngle};
}

double SolarNoonUtcMinutes(int year, int month, int day, double longitudeDeg, double deltaT) {
  const double midnight = JulianDay(year, month, day);
  // Begins with mean noon, 4 minutes earlier for each degree east: longitude 15 gives 720 - 60 =
  // 660, or 11:00 UTC. The result is not wrapped, so near longitude 180 it can fall just outside
  // 0..1440 and still counts from this date's midnight.
  double noon = 720.0 - 4.0 * longitudeDeg;
  // The equation of time moves by under 30 s a day: two rounds settle it.
  for (int round = 0; round < 2; ++round)
    noon = 720.0 - 4.0 * longitudeDeg - SunGeocentric(midnight + noon / 1440.0, deltaT).equationOfTimeMin;
  return noon;
}

double ExtraterrestrialIrradiance(int dayOfYear) {
  // The day's angle in the year, 0 on 1 January. On that day the factor is 1.000110 + 0.034221 +
  // 0.000719 = 1.035050, giving about 1414.9 W/m², as the earth is then near its closest to the
  // sun.
  const double g = 2.0 * kPi * (dayOfYear - 1) / 365.0;
  const double distanceFactor = 1.000110 + 0.034221 * std::cos(g) + 0.001280 * std::sin(g) +
                                0.000719 * std::cos(2.0 * g) + 0.000077 * std::sin(2.0 * g);
  return kSolarConstant * distanceFactor;
}

}  // namespace sky
