// A day archived from the logger's image and rebuilt from the archive draws
// the same pages as the image itself.
#include <QTemporaryDir>
#include <sstream>

#include "ArchiveStore.h"
#include "ChartScales.h"
#include "PlantData.h"
#include "SimClock.h"
#include "SimPlant.h"
#include "TestSupport.h"
#include "ViewTable.h"

namespace {
// Writes three simulated sequences of a plant to a temporary SQLite archive, rebuilds the last day
// from it and compares how four views draw the rebuilt and the original image. Drawing works on
// the global PlantData, so TraceOfView first copies an image into it and derives the chart scales
// again, then takes the trace as JSON lines. Difference reduces two traces to the first lines that
// do not match, and the test expects an empty string.
std::bitset<32> AllBlocks() {
  std::bitset<32> b;
  for (int i = 1; i <= 31; ++i) b.set(std::size_t(i));
  return b;
}

std::string TraceOfView(const PlantDataImage& image, int viewId) {
  PlantData = image;
  DeriveChartScales();
  return TraceOf(FindView(viewId)->draw).ToJsonLines();
}

// The lines of two traces that differ, for a short failure message.
std::string Difference(const std::string& a, const std::string& b) {
  std::istringstream sa(a), sb(b);
  std::string la, lb, out;
  int shown = 0;
  for (int line = 1; shown < 6; ++line) {
    const bool moreA = bool(std::getline(sa, la)), moreB = bool(std::getline(sb, lb));
    if (!moreA && !moreB) break;
    // A getline on a stream already at its end leaves the string untouched, so without the clear
    // an earlier line could be compared again.
    if (!moreA) la.clear();
    if (!moreB) lb.clear();
    if (la == lb) continue;
    out += "line " + std::to_string(line) + ":\n  rebuilt  " + la + "\n  original " + lb + "\n";
    ++shown;
  }
  return out;
}

struct DayCase {
  const char* name;
  LoggerTime clock;
  int counters;
  bool sensor;
};
}  // namespace

class ArchiveRoundTrip : public PlantTest, public ::testing::WithParamInterface<DayCase> {};

TEST_P(ArchiveRoundTrip, RebuiltDayDrawsTheSamePages) {
  const DayCase& c = GetParam();
  PlantConfig config;
  config.counters = c.counters;
  config.sensor = c.sensor;
  config.seed = 7;
  SimPlant plant(config);
  PlantDataImage image;
  // The evening before, then the day's last sequence: the archive holds both.
  QTemporaryDir dir;
  QString error;
  auto store = ArchiveStore::Open(dir.filePath(QStringLiteral("a.sqlite")), false, &error);
  ASSERT_TRUE(store) << error.toStdString();
  const long long last = MinuteNumber(c.clock);
  // 1440 minutes back is the same clock time one day earlier. The pass for last has to come at the
  // end, because image is compared with the rebuilt day afterwards.
  for (const long long minute : {last - 1440, last - 1, last}) {
    plant.Fill(minute, image);
    ASSERT_TRUE(store->Write(QStringLiteral("plant"), RecordsOfSequence(image, AllBlocks()), &error))
        << error.toStdString();
  }
  const auto rebuilt =
      store->RebuildDay(QStringLiteral("plant"), QDate(c.clock.year, c.clock.month, c.clock.day), &error);
  ASSERT_TRUE(rebuilt) << error.toStdString();
  for (const int view : {1, 6, 2, 7}) {
    SCOPED_TRACE(view);
    EXPECT_EQ(Difference(TraceOfView(*rebuilt, view), TraceOfView(image, view)), "");
  }
}

// For NewYearsDay the first sequence falls on 31 December 2024, so that archive spans two years.
INSTANTIATE_TEST_SUITE_P(Days, ArchiveRoundTrip,
                         ::testing::Values(DayCase{"SummerEvening", {2024, 6, 20, 21, 14}, 12, true},
                                           DayCase{"LeapDayNoSensor", {2024, 2, 29, 16, 2}, 48, false},
                                           DayCase{"NewYearsDay", {2025, 1, 1, 13, 59}, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });
