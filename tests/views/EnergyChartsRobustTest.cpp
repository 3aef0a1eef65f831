// The energy, balance and yield pages draw any content of PlantData, also the
// full 32-bit slots a snapshot can bring, without leaving a table.
#include <functional>

#include "ChartScales.h"
#include "PlantData.h"
#include "PlantTables.h"
#include "TestSupport.h"
#include "ViewTable.h"

namespace {
struct Contents {
  const char* name;
  std::function<void()> fill;
};

const Contents kContents[] = {
    {"AllZero", [] {}},
    {"AllFFFF", [] { FillAllWords(0xFFFF); }},
    {"Random1", [] { FillRandomWords(1); }},
    {"Random2", [] { FillRandomWords(2); }},
    {"Random3", [] { FillRandomWords(3); }},
    {"Snapshot32BitMax", [] { FillAllWords(0xFFFF); PlantData.Area32.fill(0xFFFFFFFF); }},
    {"Snapshot32BitSigned", [] { FillRandomWords(4); PlantData.Area32.fill(0x7FFFFFFF); }},
};

struct RobustCase {
  const Contents* contents;
  bool derived;  // scales derived from the data, or their start-up values
};

std::vector<RobustCase> AllCases() {
  std::vector<RobustCase> cases;
  for (const Contents& c : kContents)
    for (const bool derived : {false, true}) cases.push_back({&c, derived});
  return cases;
}
}  // namespace

class EnergyChartsRobust : public PlantTest, public ::testing::WithParamInterface<RobustCase> {};

TEST_P(EnergyChartsRobust, EveryPageDraws) {
  GetParam().contents->fill();
  if (GetParam().derived) DeriveChartScales();
  const bool monthCountWasZero = MonthCount() == 0;
  for (const int viewId : {2, 3, 4, 5, 6}) {
    SCOPED_TRACE(viewId);
    const ViewEntry* view = FindView(viewId);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->draw, nullptr);
    const CanvasTrace trace = TraceOf(view->draw);
    ASSERT_FALSE(trace.ops.empty());
    EXPECT_TRUE(trace.ops.front().ok);
    EXPECT_EQ(view->image->Bitmap.width(), 792);
    // Yearly bars stop at the picture's edge: at most 13, three fills each.
    if (viewId == 3) {
      EXPECT_LE(OpsOf(trace, "floodfill").size(), 13u * 3u);
    }
  }
  if (monthCountWasZero) {
    EXPECT_EQ(MonthCount(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Contents, EnergyChartsRobust, ::testing::ValuesIn(AllCases()), [](const auto& info) {
  return std::string(info.param.contents->name) + (info.param.derived ? "Derived" : "StartUp");
});
