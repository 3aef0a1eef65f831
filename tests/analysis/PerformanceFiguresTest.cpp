// The performance figures over crafted rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "PerformanceFigures.h"

namespace {
constexpr ArchiveDate D(int y, int m, int d) { return ArchiveDate{y, m, d}; }

SettingsRow Rated(ArchiveDate date, std::uint32_t tenthsKwp) {
  return SettingsRow{date, {{501, 7}, {SettingsKey(PlantLayout::kRatedPower), tenthsKwp}}};
}

std::vector<SampleRow> Samples(std::int64_t each, int count = 144) {
  std::vector<SampleRow> rows;
  for (int i = 0; i < count; ++i) rows.push_back(SampleRow{D(2024, 6, 1), i, 1000, each});
  return rows;
}

DayPerformance Day(ArchiveDate date, std::optional<double> e, std::optional<double> p0,
                   std::optional<std::int64_t> s) {
  return PerformanceOfDay(PerformanceDayInput{date, e, p0, s});
}
}  // namespace

TEST(PerformanceFigures, RatedPowerFromTheNearestSettingsRow) {
  const std::vector<SettingsRow> rows{SettingsRow{D(2024, 1, 5), {{501, 1}}},  // no rated word
                                      Rated(D(2024, 3, 1), 100), Rated(D(2024, 3, 10), 0),
                                      Rated(D(2024, 3, 20), 125)};
  struct Case {
    ArchiveDate day;
    std::optional<double> kwp;
  } cases[] = {
      {D(2024, 1, 1), 10.0},   // before every row: the first after it
      {D(2024, 3, 1), 10.0},   // its own row
      {D(2024, 3, 5), 10.0},   // the nearest before it
      {D(2024, 3, 10), std::nullopt},  // 0 kWp: no figures
      {D(2024, 3, 19), std::nullopt},
      {D(2024, 3, 20), 12.5},  // a change within the month
      {D(2025, 1, 1), 12.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ArchiveDateText(c.day));
    const auto kwp = RatedPowerOn(rows, c.day);
    ASSERT_EQ(kwp.has_value(), c.kwp.has_value());
    if (kwp) {
      EXPECT_DOUBLE_EQ(*kwp, *c.kwp);
    }
  }
  EXPECT_FALSE(RatedPowerOn({}, D(2024, 1, 1)));
}

TEST(PerformanceFigures, IrradiationNeedsEverySample) {
  EXPECT_EQ(IrradiationSumOf(Samples(50), 143), 144 * 50);
  auto missing = Samples(50);
  missing.erase(missing.begin() + 70);
  EXPECT_FALSE(IrradiationSumOf(missing, 143));
  auto noSensor = Samples(50);
  noSensor[3].irradiationWm2.reset();
  EXPECT_FALSE(IrradiationSumOf(noSensor, 143));
  // Today: the samples up to the running ten minutes are enough.
  EXPECT_EQ(IrradiationSumOf(Samples(50, 61), 60), 61 * 50);
  EXPECT_FALSE(IrradiationSumOf(Samples(50, 60), 60));
}

TEST(PerformanceFigures, DailyRatioOnlyFromHalfAKilowattHour) {
  struct Case {
    const char* name;
    std::optional<double> e, p0;
    std::optional<std::int64_t> s;
    std::optional<double> yield, ratio;
  } cases[] = {
      {"bright", 40.0, 10.0, 30000, 4.0, 0.8},
      {"H just above 0.5", 4.0, 10.0, 3000, 0.4, 0.8},
      {"H just below 0.5", 4.0, 10.0, 2999, 0.4, std::nullopt},
      {"no sensor", 40.0, 10.0, std::nullopt, 4.0, std::nullopt},
      {"no rated power", 40.0, std::nullopt, 30000, std::nullopt, std::nullopt},
      {"no energy", std::nullopt, 10.0, 30000, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DayPerformance d = Day(D(2024, 6, 1), c.e, c.p0, c.s);
    ASSERT_EQ(d.specificYield.has_value(), c.yield.has_value());
    if (c.yield) {
      EXPECT_DOUBLE_EQ(*d.specificYield, *c.yield);
    }
    ASSERT_EQ(d.performanceRatio.has_value(), c.ratio.has_value());
    if (c.ratio) {
      EXPECT_NEAR(*d.performanceRatio, *c.ratio, 1e-12);
    }
  }
}

TEST(PerformanceFigures, PeriodsPoolSumsAndTakeTheNewestRatedPower) {
  const std::vector<DayPerformance> days{
      Day(D(2024, 5, 31), 10.0, 10.0, 12000),       // May: PR 0.5
      Day(D(2024, 6, 1), 40.0, 10.0, 30000),        // PR 0.8
      Day(D(2024, 6, 2), 6.0, 20.0, 3000),          // rated power doubled: PR 0.6
      Day(D(2024, 6, 3), 5.0, 20.0, 2000),          // too dark: yield, no ratio
      Day(D(2024, 6, 4), std::nullopt, 20.0, std::nullopt),  // nothing: left out
      Day(D(2024, 6, 5), std::nullopt, 20.0, 6000),  // irradiation only
      Day(D(2025, 1, 1), 8.0, std::nullopt, 6000),   // energy without rated power
  };
  const auto months = PerformanceByPeriod(days, PerformancePeriod::Month);
  ASSERT_EQ(months.size(), 3u);
  EXPECT_EQ(months[0].period, "2024-05");
  const PeriodPerformance& june = months[1];
  EXPECT_EQ(june.period, "2024-06");
  EXPECT_DOUBLE_EQ(*june.energyKwh, 51.0);
  EXPECT_NEAR(*june.irradiationKwhM2, (30000 + 3000 + 2000 + 6000) / 6000.0, 1e-12);
  EXPECT_DOUBLE_EQ(*june.ratedKwp, 20.0);
  EXPECT_NEAR(*june.specificYield, 4.0 + 0.3 + 0.25, 1e-12);
  // Sum E over sum P0 x H on the days with a ratio: 46 / (50 + 10), not the mean 0.7.
  EXPECT_NEAR(*june.performanceRatio, 46.0 / 60.0, 1e-12);
  EXPECT_EQ(months[2].period, "2025-01");
  EXPECT_FALSE(months[2].ratedKwp);
  EXPECT_FALSE(months[2].specificYield);
  EXPECT_FALSE(months[2].performanceRatio);

  const auto byDay = PerformanceByPeriod(days, PerformancePeriod::Day);
  ASSERT_EQ(byDay.size(), 6u);
  EXPECT_EQ(byDay[4].period, "2024-06-05");
  EXPECT_FALSE(byDay[4].energyKwh);
  const auto years = PerformanceByPeriod(days, PerformancePeriod::Year);
  ASSERT_EQ(years.size(), 2u);
  EXPECT_EQ(years[0].period, "2024");
  EXPECT_NEAR(*years[0].performanceRatio, 56.0 / 80.0, 1e-12);
}

TEST(PerformanceFigures, MedianOfEvenAndOddCounts) {
  EXPECT_FALSE(MedianOf({}));
  EXPECT_DOUBLE_EQ(*MedianOf({3, 1, 2}), 2);
  EXPECT_DOUBLE_EQ(*MedianOf({4, 1, 10, 2}), 3);
}

namespace {
InverterDayInput InverterDayOf(ArchiveDate date, std::vector<std::optional<double>> e, bool complete = true) {
  InverterDayInput in;
  in.date = date;
  in.complete = complete;
  in.count = int(e.size());
  in.energyKwh = std::move(e);
  in.ratedKwp = 10;
  return in;
}
}  // namespace

TEST(PerformanceFigures, InverterSharesExpectedAndLost) {
  // Four inverters (an even count): inverter 2 usually gives 1.2 of the median.
  std::vector<InverterDayInput> days;
  for (int d = 1; d <= 8; ++d) days.push_back(InverterDayOf(D(2024, 6, d), {10.0, 12.0, 10.0, 8.0}));
  days.push_back(InverterDayOf(D(2024, 6, 9), {10.0, 3.0, 10.0, 8.0}));   // 2 fails: M = 9
  days.push_back(InverterDayOf(D(2024, 6, 10), {10.0, 0.0, 10.0, 8.0}));  // and stays down
  days.push_back(InverterDayOf(D(2024, 6, 11), {10.0, 12.0, 10.0, 8.0}, false));  // not complete
  const auto figures = InverterFiguresOver(days);
  ASSERT_EQ(figures.size(), days.size());

  // Fewer than 7 days before it: shares but no normal.
  EXPECT_DOUBLE_EQ(*figures[6].medianKwh, 10.0);
  EXPECT_DOUBLE_EQ(*figures[6].inverters[1].share, 1.2);
  EXPECT_FALSE(figures[6].inverters[1].normalShare);
  EXPECT_FALSE(figures[6].inverters[1].lostKwh);
  // The 8th day has 7 before it.
  EXPECT_DOUBLE_EQ(*figures[7].inverters[1].normalShare, 1.2);
  EXPECT_DOUBLE_EQ(*figures[7].inverters[1].lostKwh, 0.0);

  const InverterDay& failed = figures[8];
  EXPECT_DOUBLE_EQ(*failed.medianKwh, 9.0);
  EXPECT_NEAR(*failed.inverters[1].expectedKwh, 1.2 * 9.0, 1e-12);
  EXPECT_NEAR(*failed.inverters[1].lostKwh, 1.2 * 9.0 - 3.0, 1e-12);
  // A low share does not teach the normal: the next day still expects 1.2 x M.
  EXPECT_DOUBLE_EQ(*figures[9].inverters[1].normalShare, 1.2);
  EXPECT_FALSE(figures[10].medianKwh);
  EXPECT_TRUE(figures[10].inverters.empty());

  const auto sums = InverterFiguresSummed({figures[8], figures[9]});
  ASSERT_EQ(sums.size(), 4u);
  EXPECT_NEAR(*sums[1].energyKwh, 3.0, 1e-12);
  EXPECT_NEAR(*sums[1].lostKwh, (10.8 - 3.0) + (1.2 * 9.0 - 0.0), 1e-12);
}

TEST(PerformanceFigures, InvertersAtZeroHaveNoShare) {
  std::vector<InverterDayInput> days;
  for (int d = 1; d <= 10; ++d) days.push_back(InverterDayOf(D(2024, 12, d), {0.0, 0.0, 0.0}));
  days.push_back(InverterDayOf(D(2024, 12, 11), {0.0, 0.0, std::nullopt}));
  for (const InverterDay& day : InverterFiguresOver(days)) {
    EXPECT_DOUBLE_EQ(*day.medianKwh, 0.0);
    for (const InverterFigures& f : day.inverters) {
      EXPECT_FALSE(f.share);
      EXPECT_FALSE(f.expectedKwh);
    }
  }
}

TEST(PerformanceFigures, NormalShareForgetsDaysOlderThanNinety) {
  std::vector<InverterDayInput> days;
  for (int d = 1; d <= 10; ++d) days.push_back(InverterDayOf(D(2024, 1, d), {10.0, 12.0, 10.0}));
  days.push_back(InverterDayOf(D(2024, 4, 15), {10.0, 12.0, 10.0}));
  const auto figures = InverterFiguresOver(days);
  EXPECT_TRUE(figures[9].inverters[1].normalShare);
  EXPECT_FALSE(figures[10].inverters[1].normalShare);
}

TEST(PerformanceFigures, AvailabilityNeedsTwentyMinutesAndPoolsAMonth) {
  InverterDayInput day = InverterDayOf(D(2024, 6, 1), {5.0, 5.0, 5.0});
  day.countedMinutes = {20, 20, 20};
  day.upMinutes = {20, 20, 5};
  auto f = InverterFiguresOver({day})[0].inverters;
  EXPECT_DOUBLE_EQ(*f[0].availability, 1.0);
  EXPECT_DOUBLE_EQ(*f[2].availability, 0.25);

  InverterDayInput dim = day;
  dim.date = D(2024, 6, 2);
  dim.countedMinutes = {19, 25, 19};  // each inverter's own count
  dim.upMinutes = {19, 25, 0};
  const auto two = InverterFiguresOver({day, dim});
  EXPECT_FALSE(two[1].inverters[2].availability);
  EXPECT_DOUBLE_EQ(*two[1].inverters[1].availability, 1.0);
  // A month pools the minutes of its days, the dim day's too.
  EXPECT_NEAR(*InverterFiguresSummed(two)[2].availability, 5.0 / 39.0, 1e-12);
}

TEST(PerformanceFigures, AvailabilityCountsOnlyMinutesAnInverterCanShow) {
  // A 5 kWp plant of four inverters whose normal shares are 1.2, 1.2, 0.8 and
  // (not yet learned) none, taken as 1: a minute counts for inverter k from
  // the plant power at which its part, power x s*_k / (1.2 + 1.2 + 0.8 + 1),
  // reaches 150 W, and never below 50 W per kWp.
  std::vector<InverterDayInput> days;
  for (int d = 1; d <= 8; ++d)
    days.push_back(InverterDayOf(D(2024, 6, d), {6.0, 6.0, 4.0, d < 3 ? 6.0 : 1.0}));
  const auto figures = InverterFiguresOver(days);
  ASSERT_FALSE(figures[7].inverters[3].normalShare);
  EXPECT_EQ(AvailabilityThresholds(figures[7], 5.0),
            (std::vector<std::optional<std::int64_t>>{525, 525, 788, 630}));
  // A large plant: 50 W per kWp is the higher floor.
  EXPECT_EQ(AvailabilityThresholds(figures[7], 240.0),
            (std::vector<std::optional<std::int64_t>>{12000, 12000, 12000, 12000}));
  // Before anything is learned every inverter is a typical one: 150 W x 4.
  EXPECT_EQ(AvailabilityThresholds(figures[0], 5.0), (std::vector<std::optional<std::int64_t>>(4, 600)));
  EXPECT_EQ(AvailabilityThresholds(figures[7], 0.0), (std::vector<std::optional<std::int64_t>>(4)));
  EXPECT_TRUE(AvailabilityThresholds(InverterDay{}, 5.0).empty());
}

TEST(PerformanceFigures, FinestDayEnergyTakesTheInvertersWhenTheyAgree) {
  struct Case {
    std::optional<std::int64_t> days, inverters;
    int n;
    std::optional<double> kwh;
  };
  // Twenty inverters: within 50 Wh + 20 x 5 Wh of the days record.
  for (const Case& c : std::vector<Case>{
           {12300, 12340, 20, 12.34},
           {12300, 12150, 20, 12.15},  // at the edge
           {12300, 12451, 20, 12.3},   // one Wh too far: partial rows or another day's
           {12300, 12140, 20, 12.3},
           {12300, 12340, 1, 12.34},
           {12300, 12360, 1, 12.3},
           {12300, std::nullopt, 0, 12.3},
           {std::nullopt, 12340, 20, std::nullopt},  // no days record: no energy of the day
       }) {
    SCOPED_TRACE(c.inverters.value_or(-1));
    EXPECT_EQ(FinestDayEnergy(c.days, c.inverters, c.n), c.kwh);
  }
}

namespace {
// Daily ratios from `from` for `days` days: `rate` % a year off a ratio of
// 0.8, with noise and a missing day now and then.
std::vector<DatedRatio> Ratios(ArchiveDate from, int days, double ratePct, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, 0.01);
  std::vector<DatedRatio> out;
  for (int i = 0; i < days; ++i) {
    if (random() % 10 == 0) continue;
    out.push_back(DatedRatio{ShiftDays(from, i), 0.8 * (1 + ratePct / 100 * i / 365.25) + noise(random)});
  }
  return out;
}
}  // namespace

TEST(PerformanceFigures, DegradationRecoversTheRate) {
  for (double rate : {0.0, -0.5, -1.5}) {
    SCOPED_TRACE(rate);
    const Degradation d = DegradationOf(Ratios(D(2022, 3, 1), 3 * 365, rate));
    ASSERT_TRUE(d.determinable);
    EXPECT_NEAR(d.ratePctPerYear, rate, 0.2);
    EXPECT_LT(d.lowPctPerYear, d.ratePctPerYear);
    EXPECT_GT(d.highPctPerYear, d.ratePctPerYear);
    EXPECT_LT(d.highPctPerYear - d.lowPctPerYear, 1.0);
    // The resampling is seeded: the same interval each time.
    const Degradation again = DegradationOf(Ratios(D(2022, 3, 1), 3 * 365, rate));
    EXPECT_EQ(again.lowPctPerYear, d.lowPctPerYear);
    EXPECT_EQ(again.highPctPerYear, d.highPctPerYear);
  }
}

// The interval as written down, resample by resample, for comparison.
std::pair<double, double> PlainBootstrap(const std::vector<DatedRatio>& ratios) {
  std::vector<double> first;
  for (std::size_t i = 0; i < ratios.size() && i < 365; ++i) first.push_back(ratios[i].ratio);
  const double reference = *MedianOf(first);
  std::vector<double> changes;
  for (const DatedRatio& r : ratios)
    for (const DatedRatio& before : ratios)
      if (before.date == ArchiveDate{r.date.year - 1, r.date.month, r.date.day} && !(r.date.month == 2 && r.date.day == 29))
        changes.push_back(100 * (r.ratio - before.ratio) / reference);
  const std::size_t n = changes.size();
  std::mt19937 mt(1);
  std::vector<double> medians;
  for (int b = 0; b < 1000; ++b) {
    std::vector<double> resample;
    for (std::size_t block = 0; block < (n + 29) / 30; ++block) {
      const std::size_t start = mt() % n;
      for (std::size_t j = 0; j < 30; ++j) resample.push_back(changes[(start + j) % n]);
    }
    resample.resize(n);
    medians.push_back(*MedianOf(resample));
  }
  std::sort(medians.begin(), medians.end());
  const auto at = [&](double p) {
    const double x = p * 999;
    const auto i = std::size_t(x);
    return medians[i] + (medians[std::min<std::size_t>(i + 1, 999)] - medians[i]) * (x - double(i));
  };
  return {at(0.159), at(0.841)};
}

TEST(PerformanceFigures, DegradationIntervalAsWrittenDown) {
  for (int days : {800, 801}) {  // an even and an odd count of pairs
    const auto ratios = Ratios(D(2021, 5, 3), days, -0.8, 11);
    const Degradation d = DegradationOf(ratios);
    ASSERT_TRUE(d.determinable);
    const auto [low, high] = PlainBootstrap(ratios);
    EXPECT_NEAR(d.lowPctPerYear, low, 1e-12);
    EXPECT_NEAR(d.highPctPerYear, high, 1e-12);
  }
}

TEST(PerformanceFigures, DegradationNeedsTwoYears) {
  const Degradation one = DegradationOf(Ratios(D(2023, 1, 1), 400, -1));
  EXPECT_FALSE(one.determinable);
  EXPECT_GT(one.pairs, 0);
  // Exactly 730 days apart is enough.
  std::vector<DatedRatio> ratios;
  for (int i = 0; i <= 730; ++i) ratios.push_back(DatedRatio{ShiftDays(D(2021, 1, 1), i), 0.8});
  const Degradation two = DegradationOf(ratios);
  EXPECT_TRUE(two.determinable);
  EXPECT_EQ(two.pairs, 731 - 365);
  ratios.pop_back();
  EXPECT_FALSE(DegradationOf(ratios).determinable);
  EXPECT_FALSE(DegradationOf({}).determinable);
}

TEST(PerformanceFigures, TwentyNinthOfFebruaryHasNoPartner) {
  // 2023-03-01 .. 2025-03-01: 2024-02-29 has no year-earlier day and 2025
  // has no 29 February; every other day of the second and third year pairs.
  std::vector<DatedRatio> ratios;
  for (ArchiveDate d = D(2023, 3, 1); d <= D(2025, 3, 1); d = ShiftDays(d, 1))
    ratios.push_back(DatedRatio{d, d == D(2024, 2, 29) ? 5.0 : d >= D(2024, 3, 1) ? 0.79 : 0.8});
  const Degradation d = DegradationOf(ratios);
  EXPECT_EQ(d.pairs, 366);  // 2024-03-01 .. 2025-03-01
  EXPECT_DOUBLE_EQ(d.ratePctPerYear, 100 * (0.79 - 0.8) / 0.8);
  EXPECT_EQ(*d.first, D(2023, 3, 1));
  EXPECT_EQ(*d.last, D(2025, 3, 1));
}

TEST(PerformanceFigures, PlantProblemRaisesKeepsAndClears) {
  struct Case {
    const char* name;
    std::vector<double> ratios;  // one a day from 1 June
    std::vector<int> raised, cleared;
    bool openAtEnd;
  } cases[] = {
      {"too few days", {0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.1}, {}, {}, false},
      {"onset after 7 days", {0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.55}, {7}, {}, true},
      {"just at 0.7 x median", {0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.56}, {}, {}, false},
      // The kept median 0.8 clears at 0.68; low days do not lower it.
      {"clears at 0.85 x the kept median",
       {0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.3, 0.3, 0.3, 0.3, 0.3, 0.67, 0.68},
       {7},
       {13},
       false},
      {"raised again", {0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.3, 0.8, 0.3}, {7, 9}, {8}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DatedRatio> ratios;
    for (std::size_t i = 0; i < c.ratios.size(); ++i)
      ratios.push_back(DatedRatio{ShiftDays(D(2024, 6, 1), int(i)), c.ratios[i]});
    const auto days = PlantProblemOver(ratios);
    std::vector<int> raised, cleared;
    for (std::size_t i = 0; i < days.size(); ++i) {
      if (days[i].raised) raised.push_back(int(i));
      if (days[i].cleared) cleared.push_back(int(i));
    }
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(cleared, c.cleared);
    EXPECT_EQ(days.back().open, c.openAtEnd);
  }
}

TEST(PerformanceFigures, PlantProblemIgnoresRatiosOlderThanNinetyDays) {
  std::vector<DatedRatio> ratios;
  for (int i = 0; i < 10; ++i) ratios.push_back(DatedRatio{ShiftDays(D(2024, 1, 1), i), 0.8});
  ratios.push_back(DatedRatio{D(2024, 6, 1), 0.1});
  EXPECT_FALSE(PlantProblemOver(ratios).back().raised);
}
