// Clear days and their figures over any power samples, energies and rated
// powers (run under the sanitizers): no crash, no ratio that is not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ClearDays.h"

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kHuge = std::numeric_limits<double>::max();

TEST(ClearDaysRobust, AnyNumbersGiveADecision) {
  const PlantSite site{48.1, 11.6, 0, 30, 180, QStringLiteral("Europe/Berlin"), true};
  const sky::ClearSkyDay sky = ClearSkyOfSiteDay(site, {2024, 3, 31});
  const double values[] = {0.0, -0.0, -1.0, 1e-300, 5000.0, kHuge, -kHuge, kInf, -kInf, kNaN};
  std::vector<ClearSkyDay> days;
  ArchiveDate date{2024, 1, 1};
  for (const double power : values)
    for (const double energy : values)
      for (const double rated : {0.0, -10.0, 10.0, kHuge, kInf, kNaN}) {
        DayPowerSamples samples;
        for (int i = 0; i < sky::kSlotsPerDay; ++i)
          if (i % 7) samples[std::size_t(i)] = i % 2 ? power : power * sky[std::size_t(i)].poa;
        days.push_back(ClearSkyDayOf(date, sky, samples, energy, rated));
        date = ShiftDays(date, 1);
      }
  // Days whose ratio is not a number count for nothing.
  for (const auto& e : ClearSkyExpectations(days)) {
    if (e.reference) {
      EXPECT_TRUE(std::isfinite(*e.reference));
    }
  }
  EXPECT_NO_THROW(ClearSkyProblemOver(days));
  const Degradation g = ClearSkyDegradationOf(days);
  if (g.determinable) {
    EXPECT_TRUE(std::isfinite(g.ratePctPerYear));
  }
}
}  // namespace
