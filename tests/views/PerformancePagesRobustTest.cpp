// The performance pages draw any figures: none at all, the extremes of every
// field, out-of-range days, months and inverters, 48 and more inverters, a
// history across any years. Under the sanitizer build a read outside a table,
// an overflowing conversion or other undefined behaviour stops the suite.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PerformancePages.h"
#include "TestSupport.h"

namespace {

constexpr double kHuge = std::numeric_limits<double>::max();
constexpr int kMaxInt = std::numeric_limits<int>::max();
constexpr int kMinInt = std::numeric_limits<int>::min();

PerformancePageData Filled(double value, int temp, int calendar, std::size_t inverters) {
  PerformancePageData d;
  d.year = calendar;
  d.month = calendar;
  for (int day = -1; day <= 33; ++day) d.days.push_back({day, value, value, temp});
  d.days.push_back({calendar, value, value, temp});
  d.monthPerformanceRatio = d.monthSpecificYield = d.yearPerformanceRatio = d.yearSpecificYield = value;
  for (int m = -1; m <= 14; ++m) d.months.push_back({m, value, value});
  d.months.push_back({calendar, value, value});
  for (std::size_t k = 0; k < inverters; ++k) d.inverters.push_back({int(k) + 1, value, value, value, value});
  d.inverterTotal = PerformanceInverterFigures{calendar, value, value, value, value};
  d.inverterDay = calendar;
  PerformanceDegradationFigures& g = d.degradation;
  g.determinable = true;
  g.ratePct = g.lowPct = g.highPct = value;
  g.pairs = calendar;
  g.firstDate = "2024-01-01";
  g.lastDate = "2026-12-31";
  g.referencePerformanceRatio = value;
  for (const int year : {kMinInt, calendar, 2024, kMaxInt})
    for (int m = -1; m <= 13; ++m) g.history.push_back({year, m, value});
  return d;
}

class PerformancePagesRobustTest : public PlantTest {};

TEST_F(PerformancePagesRobustTest, EveryPageDrawsAnyFigures) {
  struct Case {
    const char* name;
    PerformancePageData data;
  };
  const double values[] = {0.0, -0.0, 1e-300, 0.5, 1.2, 99.0, -1.0, -kHuge, kHuge,
                           std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  std::vector<Case> cases{{"empty", PerformancePageData{}}};
  const std::size_t inverterCounts[] = {0, 1, 24, 25, 48, 60};
  std::size_t n = 0;
  for (const double v : values)
    for (const int calendar : {0, 6, kMinInt, kMaxInt}) {
      cases.push_back({"filled", Filled(v, calendar == 6 ? 45 : calendar, calendar, inverterCounts[n++ % 6])});
      // Every other one also as a plant judged by the clear sky, with any count of clear days.
      if (n % 2) continue;
      Case clear{"clear sky", cases.back().data};
      clear.data.clearSky = true;
      clear.data.monthClearDays = clear.data.yearClearDays = calendar;
      cases.push_back(std::move(clear));
    }

  for (const Case& c : cases)
    for (const PerformancePage page : kPerformancePages) {
      SCOPED_TRACE(std::string(c.name) + " year " + std::to_string(c.data.year) + " inverters " +
                   std::to_string(c.data.inverters.size()) + " page " + std::to_string(int(page)));
      QImage picture;
      EXPECT_NO_THROW(picture = DrawPerformancePage(c.data, page));
      EXPECT_EQ(picture.size(), QSize(792, 632));
    }
}

}  // namespace
