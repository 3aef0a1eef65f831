// The performance figures over any rows (out of order, repeated, extreme,
// lists of mismatched sizes) without reading outside a list or undefined
// behaviour; run under the sanitizers too.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "PerformanceFigures.h"

namespace {
// About one draw in three is a special value such as NaN, infinity or negative zero; the rest run
// from 0 to 19.999 in steps of 0.001.
double AnyValue(std::mt19937& r) {
  static const double kSpecial[] = {0, -0.0, -1, 1e-300, 1e300, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), 0.8};
  return r() % 3 == 0 ? kSpecial[r() % std::size(kSpecial)] : double(r() % 20000) / 1000.0;
}
ArchiveDate AnyDate(std::mt19937& r) {
  return ShiftDays(ArchiveDate{2020, 1, 1}, int(r() % 2000));
}
template <class T>
std::optional<T> Maybe(std::mt19937& r, T v) {
  // About a quarter of the values go missing.
  return r() % 4 == 0 ? std::nullopt : std::optional<T>(v);
}
}  // namespace

TEST(PerformanceFiguresRobust, AnyRowsComputeWithoutFault) {
  // The fixed seed makes a failing round, named by the trace, repeat on the next run.
  std::mt19937 r(42);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const bool sorted = round % 2 == 0;
    std::vector<DayPerformance> days;
    std::vector<DatedRatio> ratios;
    std::vector<InverterDayInput> inverters;
    ArchiveDate date{2019, 12, 1};
    for (int i = 0, count = int(r() % 900); i < count; ++i) {
      // Even rounds step 0 to 2 days, so dates repeat or skip but never run backwards; odd rounds
      // jump anywhere within 2000 days.
      date = sorted ? ShiftDays(date, int(r() % 3)) : AnyDate(r);
      days.push_back(PerformanceOfDay(PerformanceDayInput{date, Maybe(r, AnyValue(r)), Maybe(r, AnyValue(r)),
                                                          Maybe(r, std::int64_t(r() % 200000) - 1000)}));
      ratios.push_back(DatedRatio{date, AnyValue(r)});
      InverterDayInput in;
      in.date = date;
      in.complete = r() % 5 != 0;
      // From -5 to 54 and drawn apart from the list lengths (0 to 49), so the count can be
      // negative or larger than any list.
      in.count = int(r() % 60) - 5;
      for (int k = 0, n = int(r() % 50); k < n; ++k) in.energyKwh.push_back(Maybe(r, AnyValue(r)));
      in.ratedKwp = Maybe(r, AnyValue(r));
      // Counted minutes can be zero or negative, and the up minutes below can exceed them.
      for (int k = 0, n = int(r() % 50); k < n; ++k) in.countedMinutes.push_back(int(r() % 40) - 5);
      for (int k = 0, n = int(r() % 50); k < n; ++k) in.upMinutes.push_back(int(r() % 40));
      inverters.push_back(std::move(in));
    }
    // The results are dropped: these calls only have to return.
    for (PerformancePeriod by : {PerformancePeriod::Day, PerformancePeriod::Month, PerformancePeriod::Year})
      PerformanceByPeriod(days, by);
    PerformanceOver(days, "all");
    const auto figures = InverterFiguresOver(inverters);
    // One result per input row, repeated dates and incomplete days included; the loop below pairs
    // the two by index.
    EXPECT_EQ(figures.size(), inverters.size());
    for (std::size_t i = 0; i < figures.size(); ++i) {
      const auto thresholds = AvailabilityThresholds(figures[i], inverters[i].ratedKwp.value_or(AnyValue(r)));
      EXPECT_EQ(thresholds.size(), figures[i].inverters.size());
      // No threshold is a valid answer, a negative one is not.
      for (const auto& t : thresholds) EXPECT_TRUE(!t || *t >= 0);
    }
    InverterFiguresSummed(figures);
    const Degradation d = DegradationOf(ratios);
    // The ratios include NaN and infinity, yet a determinable result must have finite bounds.
    if (d.determinable) {
      EXPECT_TRUE(std::isfinite(d.lowPctPerYear) && std::isfinite(d.highPctPerYear));
    }
    EXPECT_EQ(PlantProblemOver(ratios).size(), ratios.size());
  }
}

TEST(PerformanceFiguresRobust, SamplesOfAnyIndex) {
  std::mt19937 r(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<SampleRow> samples;
    // Indices run from -100 to 299, around the 0 to 143 of a full day, and may repeat.
    for (int i = 0, n = int(r() % 300); i < n; ++i)
      samples.push_back(SampleRow{ArchiveDate{2024, 1, 1}, int(r() % 400) - 100, 0, Maybe(r, std::int64_t(r() % 2000))});
    IrradiationSumOf(samples, int(r() % 300) - 100);
    std::vector<SettingsRow> settings;
    // Rows come in any date order, and a list may be empty or hold no rated power.
    for (int i = 0, n = int(r() % 10); i < n; ++i)
      settings.push_back(SettingsRow{AnyDate(r), {{int(r() % 2) ? SettingsKey(PlantLayout::kRatedPower) : 501, std::uint32_t(r())}}});
    RatedPowerOn(settings, AnyDate(r));
  }
}
