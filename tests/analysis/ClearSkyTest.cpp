// The sun's position against published figures, the clear-sky model against
// an independent script, and a logger day's ten-minute slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ClearSky.h"
#include "SolarPosition.h"

namespace {
using namespace sky;

double CosDeg(double deg) { return std::cos(deg * std::numbers::pi / 180.0); }

// Smallest angle between two azimuths, degrees.
double AzimuthGap(double a, double b) {
  const double gap = std::fmod(std::fabs(a - b), 360.0);
  return std::min(gap, 360.0 - gap);
}

// The plane irradiance at one UTC instant, composed from the parts.
double PoaAt(const Site& site, double julianDayUt, int dayOfYear) {
  Observer observer;
  observer.latitudeDeg = site.latitudeDeg;
  observer.longitudeDeg = site.longitudeDeg;
  observer.altitudeM = site.altitudeM;
  const SunPosition sun = SunPositionAt(julianDayUt, observer);
  const Irradiance sky = ClearSkyIrradiance(sun.zenithDeg, site.altitudeM, dayOfYear);
  return HayDaviesPlaneIrradiance(sky, sun.zenithDeg, sun.azimuthDeg, site.plane,
                                  ExtraterrestrialIrradiance(dayOfYear))
      .total();
}

}  // namespace

// ---- The sun ----

// Reda & Andreas, NREL/TP-560-34302: the paper's worked example and the
// intermediate results it lists. 2003-10-17 12:30:30 at UTC-7, delta T 67 s,
// a surface of slope 30 degrees turned 10 degrees east of south.
TEST(SolarPosition, MatchesTheSpaWorkedExample) {
  const double jd = JulianDay(2003, 10, 17, 12 + 7, 30, 30);
  EXPECT_NEAR(jd, 2452930.312847, 1e-6);

  const double jce = (jd + 67.0 / 86400.0 - 2451545.0) / 36525.0;
  const HeliocentricEarth earth = EarthHeliocentric(jce / 10.0);
  EXPECT_NEAR(earth.longitudeDeg, 24.0182616917, 1e-9);
  EXPECT_NEAR(earth.latitudeDeg, -0.0001011219, 1e-9);
  EXPECT_NEAR(earth.radiusAu, 0.9965422974, 1e-9);
  const Nutation nutation = NutationAt(jce);
  EXPECT_NEAR(nutation.longitudeDeg, -0.00399840, 1e-8);
  EXPECT_NEAR(nutation.obliquityDeg, 0.00166657, 1e-8);

  const GeocentricSun geocentric = SunGeocentric(jd, 67.0);
  EXPECT_NEAR(geocentric.apparentLongitudeDeg, 204.0085519281, 1e-8);
  EXPECT_NEAR(geocentric.rightAscensionDeg, 202.22741, 1e-5);
  EXPECT_NEAR(geocentric.declinationDeg, -9.31434, 1e-5);
  EXPECT_NEAR(geocentric.equationOfTimeMin, 14.641503, 1e-4);

  const Observer golden{39.742476, -105.1786, 1830.14, 820.0, 11.0};
  const SunPosition sun = SunPositionAt(jd, golden, 67.0);
  EXPECT_NEAR(sun.declinationDeg, -9.316179, 1e-6);
  EXPECT_NEAR(sun.zenithDeg, 50.11162, 1e-5);
  EXPECT_NEAR(sun.azimuthDeg, 194.34024, 1e-5);
  EXPECT_NEAR(AngleOfIncidenceDeg(sun.zenithDeg, sun.azimuthDeg, ModulePlane{30.0, 170.0}), 25.18700, 1e-5);
}

// The earth's series at a second epoch: Meeus, Astronomical Algorithms
// (2nd ed.), example 25.b, 1992-10-13.0 TD from the same truncated VSOP87
// (B given there as -0.00000312 rad).
TEST(SolarPosition, EarthSeriesMatchMeeusExample) {
  const HeliocentricEarth earth = EarthHeliocentric((2448908.5 - 2451545.0) / 365250.0);
  EXPECT_NEAR(earth.longitudeDeg, 19.907372, 1e-6);
  EXPECT_NEAR(earth.latitudeDeg, -0.00000312 * 180.0 / std::numbers::pi, 1e-6);
  EXPECT_NEAR(earth.radiusAu, 0.99760775, 1e-8);
}

// The Julian day examples the SPA paper takes from Meeus (chapter 7), and
// fields that run over into the next day.
TEST(SolarPosition, JulianDays) {
  struct Case {
    int y, mo, d, h;
    double jd;
  };
  constexpr Case kCases[] = {
      {2000, 1, 1, 12, 2451545.0}, {1999, 1, 1, 0, 2451179.5}, {1987, 1, 27, 0, 2446822.5},
      {1987, 6, 19, 12, 2446966.0}, {1988, 1, 27, 0, 2447187.5}, {1988, 6, 19, 12, 2447332.0},
      {1900, 1, 1, 0, 2415020.5},  {1600, 1, 1, 0, 2305447.5},  {1600, 12, 31, 0, 2305812.5},
  };
  for (const Case& c : kCases) EXPECT_DOUBLE_EQ(JulianDay(c.y, c.mo, c.d, c.h), c.jd) << c.y << "-" << c.mo;
  EXPECT_DOUBLE_EQ(JulianDay(2024, 2, 28, 25, -30), JulianDay(2024, 2, 29, 0, 30));
  EXPECT_EQ(DayOfYear(2024, 1, 1), 1);
  EXPECT_EQ(DayOfYear(2023, 3, 1), 60);
  EXPECT_EQ(DayOfYear(2024, 3, 1), 61);
  EXPECT_EQ(DayOfYear(2024, 12, 31), 366);
}

// Equinoxes and solstices of 2024 to the minute (UTC, as the almanacs give
// them): the sun's apparent longitude is then 0, 90, 180 and 270 degrees. It
// moves 0.0007 degree a minute.
TEST(SolarPosition, SeasonsOf2024) {
  struct Case {
    int month, day, hour, minute;
    double longitudeDeg;
  };
  constexpr Case kCases[] = {{3, 20, 3, 6, 0.0}, {6, 20, 20, 51, 90.0}, {9, 22, 12, 44, 180.0}, {12, 21, 9, 20, 270.0}};
  for (const Case& c : kCases) {
    const GeocentricSun sun = SunGeocentric(JulianDay(2024, c.month, c.day, c.hour, c.minute));
    EXPECT_LT(AzimuthGap(sun.apparentLongitudeDeg, c.longitudeDeg), 0.001) << c.month;
  }
}

// At solar noon on a solstice the sun stands on the meridian at a true
// zenith of |latitude - declination|, the declination being the true obliquity
// of 2024, +-23.438 degrees (IAU mean 23.4361 plus nutation); within a day of
// the solstice and with the parallax that holds to 0.01 degree. Azimuth 180
// where the sun passes south of the zenith, 0 where it passes north.
TEST(SolarPosition, NoonOnTheSolstices) {
  struct Case {
    const char* where;
    double lat, lon;
    int month, day;
  };
  constexpr Case kCases[] = {
      {"Munich, June", 48.14, 11.58, 6, 20},       {"Munich, December", 48.14, 11.58, 12, 21},
      {"Sydney, June", -33.87, 151.21, 6, 20},     {"Singapore, June", 1.35, 103.82, 6, 20},
      {"Quito, December", -0.18, -78.47, 12, 21},  {"Tromso, June", 69.65, 18.96, 6, 20},
      {"Denver, December", 39.74, -105.18, 12, 21}, {"Cape Town, December", -33.92, 18.42, 12, 21},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.where);
    const double declination = c.month == 6 ? 23.438 : -23.438;
    const double noon = SolarNoonUtcMinutes(2024, c.month, c.day, c.lon);
    Observer vacuum{c.lat, c.lon};
    vacuum.pressureMbar = 0.0;  // no refraction
    const SunPosition sun = SunPositionAt(JulianDay(2024, c.month, c.day) + noon / 1440.0, vacuum);
    EXPECT_NEAR(sun.hourAngleDeg, 0.0, 0.005);  // noon right to about a second
    EXPECT_NEAR(sun.zenithDeg, std::fabs(c.lat - declination), 0.01);
    EXPECT_LT(AzimuthGap(sun.azimuthDeg, c.lat > declination ? 180.0 : 0.0), 0.05);
  }
}

// The SPA's refraction near sunset at standard pressure and 12 °C: about
// 0.48 degree with the true sun on the horizon (its formula), none once the
// sun is more than its radius and 0.5667 degree below.
TEST(SolarPosition, RefractionAroundSunset) {
  const Observer air{0.0, 0.0};
  Observer vacuum = air;
  vacuum.pressureMbar = 0.0;
  int onHorizon = 0, belowCutoff = 0;
  for (int minute = 17 * 60 + 40; minute <= 18 * 60 + 40; ++minute) {
    const double jd = JulianDay(2024, 3, 20, 0, minute);
    const double trueZenith = SunPositionAt(jd, vacuum).zenithDeg;
    const double lift = trueZenith - SunPositionAt(jd, air).zenithDeg;
    SCOPED_TRACE(trueZenith);
    if (trueZenith > 90.0 + 0.26667 + 0.5667) {
      EXPECT_EQ(lift, 0.0);
      ++belowCutoff;
    } else {
      EXPECT_GT(lift, 0.0);
    }
    if (std::fabs(trueZenith - 90.0) < 0.1) {
      EXPECT_NEAR(lift, 0.48, 0.02);
      ++onHorizon;
    }
  }
  EXPECT_GT(onHorizon, 0);
  EXPECT_GT(belowCutoff, 0);
}

// Spencer's series and the SPA's earth-sun distance describe the same orbit:
// E0 = 1 / R^2 within 0.15 % on every day of the year (the series was fitted
// half a century ago; it deviates by up to 0.1 %).
TEST(SolarPosition, SpencerAgreesWithTheSpaDistance) {
  for (int doy = 1; doy <= 365; ++doy) {
    const double r = SunGeocentric(JulianDay(2023, 1, doy, 12)).radiusAu;
    const double fromDistance = kSolarConstant / (r * r);
    EXPECT_NEAR(ExtraterrestrialIrradiance(doy), fromDistance, 0.0015 * fromDistance) << doy;
  }
}

// ---- The clear sky ----

// Made by tests/support/data/clearsky_reference.py, an independent script of
// Ineichen's simplified Solis, Spencer and Hay-Davies written from the papers.
TEST(ClearSky, MatchesTheIndependentScript) {
  struct Case {
    double zenith, sunAzimuth, altitude;
    int dayOfYear;
    double tilt, planeAzimuth, dniExtra, ghi, dni, dhi, poa;
  };
  constexpr Case kCases[] = {
      {30.0, 180.0, 0.0, 172, 30.0, 180.0, 1322.494291, 888.714767, 898.912201, 118.192944, 1038.903951},
      {60.0, 120.0, 500.0, 80, 35.0, 180.0, 1377.799471, 484.078237, 793.857792, 93.746090, 638.282446},
      {75.0, 250.0, 1500.0, 355, 20.0, 200.0, 1413.639271, 223.135006, 633.724757, 66.906275, 378.642333},
      {45.0, 90.0, 250.0, 200, 90.0, 90.0, 1322.639414, 701.552842, 850.552732, 106.977318, 759.472622},
      {85.0, 300.0, 0.0, 172, 30.0, 180.0, 1322.494291, 47.099948, 276.564273, 32.827672, 24.854496},
      {20.0, 200.0, 3000.0, 1, 10.0, 160.0, 1414.913350, 1065.140218, 1013.336261, 120.620501, 1108.709934},
      {50.11162, 194.34024, 1830.14, 290, 30.0, 170.0, 1376.697299, 658.943221, 877.795317, 102.182931, 929.651963},
      {10.0, 0.0, 100.0, 100, 0.0, 180.0, 1361.686293, 1063.456563, 958.614380, 128.555832, 1072.606706},
      {88.5, 60.0, 400.0, 172, 60.0, 90.0, 1322.494291, 7.419045, 69.369591, 13.330127, 83.137458},
      {89.5, 270.0, 0.0, 172, 80.0, 270.0, 1322.494291, 0.922569, 6.712346, 4.800400, 10.876129},
  };
  constexpr double kPrinted = 2e-6;  // the script prints six decimals
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "zenith " << c.zenith << ", tilt " << c.tilt);
    const double dniExtra = ExtraterrestrialIrradiance(c.dayOfYear);
    const Irradiance sky = ClearSkyIrradiance(c.zenith, c.altitude, c.dayOfYear);
    const PlaneIrradiance poa =
        HayDaviesPlaneIrradiance(sky, c.zenith, c.sunAzimuth, ModulePlane{c.tilt, c.planeAzimuth}, dniExtra);
    EXPECT_NEAR(dniExtra, c.dniExtra, kPrinted);
    EXPECT_NEAR(sky.ghi, c.ghi, kPrinted);
    EXPECT_NEAR(sky.dni, c.dni, kPrinted);
    EXPECT_NEAR(sky.dhi, c.dhi, kPrinted);
    EXPECT_NEAR(poa.total(), c.poa, kPrinted);
  }
}

TEST(ClearSky, NothingAtNight) {
  for (double zenith : {90.0, 90.5, 120.0, 180.0}) {
    const Irradiance sky = ClearSkyIrradiance(zenith, 0.0, 172);
    EXPECT_EQ(sky.ghi, 0.0);
    EXPECT_EQ(sky.dni, 0.0);
    EXPECT_EQ(sky.dhi, 0.0);
    // Even if handed irradiance, a plane under a sun below the horizon gets none.
    const Irradiance stale{100.0, 100.0, 100.0};
    EXPECT_EQ(HayDaviesPlaneIrradiance(stale, zenith, 180.0, ModulePlane{30.0, 180.0}, 1367.0).total(), 0.0);
  }
  const Irradiance dusk = ClearSkyIrradiance(89.99, 0.0, 172);
  EXPECT_TRUE(std::isfinite(dusk.ghi) && std::isfinite(dusk.dni) && std::isfinite(dusk.dhi));
}

TEST(ClearSky, PressureOfTheAltitude) {
  EXPECT_DOUBLE_EQ(PressureAtAltitude(0.0), 101325.0);
  EXPECT_NEAR(PressureAtAltitude(1000.0), 89874.6, 0.5);   // standard atmosphere tables
  EXPECT_NEAR(PressureAtAltitude(3000.0), 70108.5, 0.5);
}

// A flat module sees exactly dni cos z + dhi. The model's own ghi is a separate
// fit and closes that sum only approximately.
TEST(ClearSky, FlatModuleAndTheModelsClosure) {
  for (double altitude : {0.0, 1500.0, 3000.0}) {
    for (double zenith = 0.0; zenith < 90.0; zenith += 2.5) {
      SCOPED_TRACE(testing::Message() << "altitude " << altitude << ", zenith " << zenith);
      const Irradiance sky = ClearSkyIrradiance(zenith, altitude, 100);
      const double sum = sky.dni * CosDeg(zenith) + sky.dhi;
      const double flat = HayDaviesPlaneIrradiance(sky, zenith, 137.0, ModulePlane{0.0, 180.0},
                                                   ExtraterrestrialIrradiance(100))
                              .total();
      EXPECT_NEAR(flat, sum, 1e-9 * sum);
      EXPECT_NEAR(sky.ghi, sum, 11.0);
      if (zenith <= 60.0) {
        EXPECT_NEAR(sky.ghi, sum, 0.015 * sky.ghi);
      }
    }
  }
}

// Every part non-negative, beam only from in front of the plane and never more
// than the dni, the whole never above the extraterrestrial irradiance.
TEST(ClearSky, PlaneIrradianceStaysPhysical) {
  const double dniExtra = ExtraterrestrialIrradiance(1);
  for (double zenith = 0.0; zenith < 90.0; zenith += 3.0) {
    const Irradiance sky = ClearSkyIrradiance(zenith, 2000.0, 1);
    for (double sunAzimuth = 0.0; sunAzimuth < 360.0; sunAzimuth += 30.0)
      for (double tilt = 0.0; tilt <= 180.0; tilt += 15.0)
        for (double azimuth = 0.0; azimuth < 360.0; azimuth += 45.0) {
          const ModulePlane plane{tilt, azimuth};
          const PlaneIrradiance poa = HayDaviesPlaneIrradiance(sky, zenith, sunAzimuth, plane, dniExtra);
          SCOPED_TRACE(testing::Message() << zenith << " " << sunAzimuth << " " << tilt << " " << azimuth);
          ASSERT_GE(poa.beam, 0.0);
          ASSERT_GE(poa.skyDiffuse, 0.0);
          ASSERT_GE(poa.groundReflected, 0.0);
          ASSERT_LE(poa.beam, sky.dni + 1e-9);
          ASSERT_LE(poa.total(), dniExtra);
          if (AngleOfIncidenceDeg(zenith, sunAzimuth, plane) > 90.0 + 1e-9) {
            ASSERT_EQ(poa.beam, 0.0);
          }
        }
  }
}

// ---- A logger day ----

TEST(ClearSkyLoggerDay, SlotsSitAtTheirMiddleOnTheLoggersClock) {
  const Site site{52.52, 13.40, 35.0, ModulePlane{25.0, 190.0}};
  // The clock goes from UTC+1 to UTC+2 at its 02:00 (minute 120).
  const UtcOffsetOfMinute spring = [](int minute) { return minute < 120 ? 60 : 120; };
  const ClearSkyDay day = ClearSkyOfDay(site, 2024, 3, 31, spring);
  const Observer observer{site.latitudeDeg, site.longitudeDeg, site.altitudeM};
  struct Case {
    int slot, utcMinute;  // minute of 31 March, UTC
  };
  constexpr Case kCases[] = {{0, 5 - 60}, {11, 115 - 60}, {12, 125 - 120}, {70, 705 - 120}, {143, 1435 - 120}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.slot);
    const SunPosition sun = SunPositionAt(JulianDay(2024, 3, 31, 0, c.utcMinute), observer);
    EXPECT_NEAR(day[c.slot].zenithDeg, sun.zenithDeg, 1e-7);
    EXPECT_NEAR(day[c.slot].azimuthDeg, sun.azimuthDeg, 1e-7);
    EXPECT_NEAR(day[c.slot].poa, PoaAt(site, JulianDay(2024, 3, 31, 0, c.utcMinute), DayOfYear(2024, 3, 31)), 1e-6);
  }
  // One fixed offset is the same as a function that always gives it.
  const ClearSkyDay fixed = ClearSkyOfDay(site, 2024, 3, 31, 120);
  const ClearSkyDay viaFunction = ClearSkyOfDay(site, 2024, 3, 31, [](int) { return 120; });
  for (int i = 0; i < kSlotsPerDay; ++i) EXPECT_EQ(fixed[i].poa, viaFunction[i].poa) << i;
}

TEST(ClearSkyLoggerDay, JuneDayOfASouthFacingModuleAt48North) {
  const Site site{48.0, 11.0, 500.0, ModulePlane{30.0, 180.0}};
  const ClearSkyDay day = ClearSkyOfDay(site, 2024, 6, 21, 120);
  double peak = 0.0;
  for (const ClearSkySlot& slot : day) {
    peak = std::max(peak, slot.poa);
    if (slot.zenithDeg >= 90.0) {
      EXPECT_EQ(slot.ghi + slot.dni + slot.dhi + slot.poa, 0.0);
    } else {
      EXPECT_GE(slot.poa, 0.0);
      EXPECT_LE(slot.poa, ExtraterrestrialIrradiance(173));
    }
  }
  EXPECT_GT(peak, 900.0);
  EXPECT_LT(peak, 1100.0);
  EXPECT_EQ(day[0].poa, 0.0);  // 00:05 local
  EXPECT_EQ(day[143].poa, 0.0);
  // A clear June day on such a plane: some 8 to 9 kWh/m².
  const double hcs = ClearSkyPlaneIrradiation(day);
  EXPECT_GT(hcs, 7.5);
  EXPECT_LT(hcs, 9.5);
}

// On a solstice the declination stands still, so a south-facing plane's
// morning mirrors its afternoon about solar noon.
TEST(ClearSkyLoggerDay, SouthFacingCurveIsSymmetricAboutSolarNoon) {
  const Site site{48.0, 11.0, 500.0, ModulePlane{30.0, 180.0}};
  const double noon = SolarNoonUtcMinutes(2024, 6, 20, site.longitudeDeg);
  const double midnight = JulianDay(2024, 6, 20);
  const int doy = DayOfYear(2024, 6, 20);
  for (double minutes = 15.0; minutes <= 480.0; minutes += 15.0) {
    SCOPED_TRACE(minutes);
    const double morning = PoaAt(site, midnight + (noon - minutes) / 1440.0, doy);
    const double afternoon = PoaAt(site, midnight + (noon + minutes) / 1440.0, doy);
    EXPECT_NEAR(morning, afternoon, 0.002 * morning + 0.01);
  }
}

TEST(ClearSkyLoggerDay, PolarNightAndMidnightSun) {
  const Site svalbard{78.22, 15.65, 10.0, ModulePlane{40.0, 180.0}};
  const ClearSkyDay winter = ClearSkyOfDay(svalbard, 2024, 12, 21, 60);
  for (const ClearSkySlot& slot : winter) EXPECT_EQ(slot.poa, 0.0);
  EXPECT_EQ(ClearSkyPlaneIrradiation(winter), 0.0);

  const ClearSkyDay summer = ClearSkyOfDay(svalbard, 2024, 6, 21, 120);
  for (const ClearSkySlot& slot : summer) EXPECT_GT(slot.ghi, 0.0);
  EXPECT_LT(AzimuthGap(summer[6].azimuthDeg, 0.0), 15.0);  // 01:05 local: the sun low in the north
}

TEST(ClearSkyLoggerDay, IrradiationCountsEachSlotAsASixthOfAnHour) {
  ClearSkyDay day{};
  for (int i = 60; i < 66; ++i) day[i].poa = 600.0;
  day[70].poa = 300.0;
  EXPECT_NEAR(ClearSkyPlaneIrradiation(day), 0.65, 1e-12);
}
