// The performance pages' figures from the archive's: which days belong to
// the page, the pooled month and year, the inverter sums, the history.
#include <gtest/gtest.h>

#include "PerformancePageFill.h"

namespace {

DayPerformance Day(int y, int m, int d, double energy, double rated, std::optional<double> h) {
  DayPerformance day;
  day.date = {y, m, d};
  day.energyKwh = energy;
  day.ratedKwp = rated;
  day.irradiationKwhM2 = h;
  day.specificYield = energy / rated;
  if (h && *h >= 0.5) day.performanceRatio = energy / (rated * *h);
  return day;
}

TEST(PerformancePageFillTest, PagesOfAMonthFromTheRecord) {
  PerformancePageSource s;
  s.year = 2026;
  s.month = 6;
  s.days = {Day(2025, 6, 1, 40, 10, 5.0), Day(2026, 5, 31, 50, 10, 6.0), Day(2026, 6, 1, 40, 10, 5.0),
            Day(2026, 6, 2, 2, 10, 0.4), Day(2026, 6, 3, 30, 12, 4.0)};
  s.moduleTempMaxC = {{{2026, 6, 1}, 41}, {{2026, 6, 4}, 12}, {{2026, 7, 1}, 50}};
  const PerformancePageData d = FillPerformancePages(s);
  ASSERT_EQ(d.days.size(), 4u);  // June 1..3 and the 4th with a temperature alone
  EXPECT_EQ(d.days[0].day, 1);
  EXPECT_EQ(d.days[0].moduleTempMaxC, 41);
  EXPECT_FALSE(d.days[1].performanceRatio);  // a dark day
  EXPECT_EQ(d.days[3].day, 4);
  EXPECT_EQ(d.days[3].moduleTempMaxC, 12);
  // Ratio of sums over the days with a ratio: (40 + 30) / (10 x 5 + 12 x 4).
  ASSERT_TRUE(d.monthPerformanceRatio);
  EXPECT_NEAR(*d.monthPerformanceRatio, 70.0 / 98.0, 1e-12);
  EXPECT_NEAR(*d.monthSpecificYield, 4.0 + 0.2 + 2.5, 1e-12);
  ASSERT_EQ(d.months.size(), 2u);
  EXPECT_EQ(d.months[0].month, 5);
  EXPECT_NEAR(*d.months[0].performanceRatio, 50.0 / 60.0, 1e-12);
  EXPECT_NEAR(*d.yearPerformanceRatio, 120.0 / 158.0, 1e-12);
  // The history holds every month with a ratio, across years.
  ASSERT_EQ(d.degradation.history.size(), 3u);
  EXPECT_EQ(d.degradation.history[0].year, 2025);
  EXPECT_NEAR(*d.degradation.referencePerformanceRatio, 0.8, 1e-12);  // median of 0.8, 0.8333, 0.8, 0.625
}

TEST(PerformancePageFillTest, InverterSumsPoolTheAvailability) {
  PerformancePageSource s;
  s.inverterDay = 15;
  InverterFigures a{1, 10.0, 1.0, 1.0, 11.0, 1.0, 0.5, 100, 50};
  InverterFigures b{2, 12.0, 1.0, 1.0, std::nullopt, std::nullopt, 1.0, 300, 300};
  InverterFigures c{3, std::nullopt, {}, {}, {}, {}, std::nullopt, 10, 0};  // too few minutes: not pooled
  s.inverters = {a, b, c};
  s.degradation.determinable = true;
  s.degradation.ratePctPerYear = -0.5;
  s.degradation.first = ArchiveDate{2024, 1, 2};
  const PerformancePageData d = FillPerformancePages(s);
  ASSERT_EQ(d.inverters.size(), 3u);
  EXPECT_EQ(d.inverterDay, 15);
  ASSERT_TRUE(d.inverterTotal);
  EXPECT_EQ(d.inverterTotal->energyKwh, 22.0);
  EXPECT_EQ(d.inverterTotal->expectedKwh, 11.0);
  EXPECT_EQ(d.inverterTotal->lostKwh, 1.0);
  EXPECT_DOUBLE_EQ(*d.inverterTotal->availability, 350.0 / 400.0);
  EXPECT_TRUE(d.degradation.determinable);
  EXPECT_EQ(d.degradation.firstDate, "2024-01-02");
  EXPECT_EQ(d.degradation.lastDate, "");
}

}  // namespace

// Without any sensor ratio, clear days stand in: a day's bar only when it was
// clear, the month and year the median of their clear days.
TEST(PerformancePageFillTest, ClearSkyWhereTheSensorIsMissing) {
  const auto day = [](int m, int d, bool clear, double csr) {
    DayPerformance p = Day(2026, m, d, 40, 10, std::nullopt);
    p.clear = clear;
    p.clearSkyRatio = csr;
    return p;
  };
  PerformancePageSource s;
  s.year = 2026;
  s.month = 6;
  s.days = {day(5, 31, true, 0.70), day(6, 1, true, 0.80), day(6, 2, false, 0.30), day(6, 3, true, 0.84),
            day(6, 4, true, 0.90)};
  PerformancePageData d = FillPerformancePages(s);
  EXPECT_TRUE(d.clearSky);
  ASSERT_EQ(d.days.size(), 4u);
  EXPECT_EQ(d.days[0].performanceRatio, 0.80);
  EXPECT_FALSE(d.days[1].performanceRatio);  // a cloudy day has no bar
  EXPECT_EQ(d.monthPerformanceRatio, 0.84);
  EXPECT_EQ(d.monthClearDays, 3);
  EXPECT_EQ(d.yearClearDays, 4);
  EXPECT_NEAR(*d.yearPerformanceRatio, 0.82, 1e-12);
  ASSERT_EQ(d.degradation.history.size(), 2u);
  EXPECT_EQ(d.degradation.history[1].performanceRatio, 0.84);

  // A sensor's ratio anywhere: the sensor's figures, as before.
  s.days.push_back(Day(2026, 6, 5, 40, 10, 5.0));
  d = FillPerformancePages(s);
  EXPECT_FALSE(d.clearSky);
  EXPECT_FALSE(d.days[0].performanceRatio);
  EXPECT_NEAR(*d.monthPerformanceRatio, 0.8, 1e-12);
}
