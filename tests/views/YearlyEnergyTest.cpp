// The yearly energy chart "kWh-Jahresdaten" on Image3.
#include <array>
#include <vector>

#include "ChartPage.h"
#include "ChartScales.h"
#include "EnergyChartsSupport.h"
#include "PlantTables.h"
#include "Unit3.h"
#include "ViewImages.h"

namespace {
struct Bar {
  int x;
  std::int64_t kWh;
  bool operator==(const Bar&) const = default;
};

// The bars of a trace by their value labels, which sit at (x - 10, 274).
std::vector<Bar> BarsOf(const CanvasTrace& trace) {
  std::vector<Bar> bars;
  for (const TraceOp& op : trace.ops)
    if (op.op == "text" && op.y == 274) bars.push_back({op.x + 10, std::stoll(op.text)});
  return bars;
}

// Year slots 2 to 14 at x = 80 .. 800, with entry e holding e + 1 kWh: the
// bars a picture 792 pixels wide can show.
std::vector<Bar> PictureFullOfYears() {
  std::vector<Bar> bars;
  for (int i = 0; i <= 12; ++i) bars.push_back({80 + 60 * i, 12 * (24 + 12 * i) + 78});
  return bars;
}
}  // namespace

class YearlyEnergy : public PlantTest {};

TEST_F(YearlyEnergy, PageFrameAndTexts) {
  SetWord(5, 36, 11);
  DeriveChartScales();
  SetWord(2, 16, 9);
  SetWord(2, 17, 5);
  const CanvasTrace trace = TraceOf(DrawYearlyEnergy);
  const PlacedText texts[] = {
      {290, 18, "kWh-Jahresdaten", 24}, {15, 45, "kWh", 18},     {70, 290, "   2011", 14}, {140, 290, "2012", 14},
      {620, 290, "2020", 14},           {8, 330, "09:05", 14}, {50, 330, "00/00/0", 14},
  };
  ExpectTexts(trace, texts);
  EXPECT_TRUE(HasLine(trace, 60, 251, 665, 251));
  EXPECT_TRUE(HasLine(trace, 665, 251, 665, 74));  // right border
  EXPECT_TRUE(HasLine(trace, 605, 255, 605, 245));  // last year tick
}

TEST_F(YearlyEnergy, AxisOf12000AndAHalfScaleYear) {
  YearEnergyFullScale = 12000;
  SetWord(2, 24, 25);
  SetMonthEntry(24, 6000);
  const CanvasTrace trace = TraceOf(DrawYearlyEnergy);
  constexpr std::array<int, 11> kLabelY{243, 227, 208, 189, 172, 155, 137, 119, 102, 84, 67};
  constexpr std::array<const char*, 11> kLabels{"   0", "1200", "2400", "3600", "4800", "6000",
                                                "7200", "8400", "9600", "10800", "12000"};
  for (std::size_t k = 0; k < kLabelY.size(); ++k) EXPECT_EQ(TextAtOrEmpty(trace, 15, kLabelY[k]), kLabels[k]) << k;

  const int x = 80, top = 251 - 88;
  EXPECT_TRUE(HasLine(trace, x + 23, 251, x + 23, top));
  EXPECT_EQ(PixelRgb(Image3, x + 3, 250), Rgb(clLime));
  EXPECT_EQ(PixelRgb(Image3, x, 200), Rgb(clLime));  // the yearly bar keeps a lime left edge
  EXPECT_EQ(PixelRgb(Image3, x + 26, 200), Rgb(clDarkGreen));
}

struct YearsCase {
  const char* name;
  std::uint32_t monthCount;
  std::vector<Bar> bars;
};

class YearlyEnergyBars : public PlantTest, public ::testing::WithParamInterface<YearsCase> {};

// Entry e holds e + 1 kWh, today's energy is 12.99 kWh.
TEST_P(YearlyEnergyBars, CompletedYearsFromSlot2ThenTheRunningYear) {
  for (int e = 0; e < 253; ++e) SetMonthEntry(e, std::uint16_t(e + 1));
  SetTodayEnergy(1299);
  SetWord(2, 24, GetParam().monthCount);
  const CanvasTrace trace = TraceOf(DrawYearlyEnergy);
  EXPECT_EQ(BarsOf(trace), GetParam().bars);
}

INSTANTIATE_TEST_SUITE_P(
    MonthCounts, YearlyEnergyBars,
    ::testing::Values(
        YearsCase{"Count0", 0, {{80, 12}}},
        YearsCase{"Count24", 24, {{80, 12}}},
        YearsCase{"Count30", 30, {{80, 25 + 26 + 27 + 28 + 29 + 30 + 12}}},
        YearsCase{"Count36", 36, {{80, 366 + 12}}},  // entries 24..35 hold 25..36
        YearsCase{"Count40", 40, {{80, 366}, {140, 37 + 38 + 39 + 40 + 12}}},
        // Bars go on right of the frame up to the picture's edge, no further.
        YearsCase{"Count256PastThePicture", 256, PictureFullOfYears()},
        YearsCase{"Count65535", 65535, PictureFullOfYears()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(YearlyEnergy, MonthCountZeroIsWrittenBackAsOne) {
  TraceOf(DrawYearlyEnergy);
  EXPECT_EQ(MonthCount(), 1u);
  SetWord(2, 24, 40);
  TraceOf(DrawYearlyEnergy);
  EXPECT_EQ(MonthCount(), 40u);
}

TEST_F(YearlyEnergy, MissingBitmapLeavesTheMonthCount) {
  ProgramFolder = "/nonexistent/";
  EXPECT_THROW(DrawYearlyEnergy(), EPictureError);
  EXPECT_EQ(MonthCount(), 0u);
}
