// The plant yield "Ertrag der Anlage" on Image5.
#include <array>

#include "ChartScales.h"
#include "EnergyChartsSupport.h"
#include "Unit5.h"
#include "ViewImages.h"

namespace {
// January's slot starts at 104 and December's at 533, the same x as the month names checked in
// PageFrameAndTexts. Value labels begin 10 pixels further left.
constexpr int MonthBarX(int month) { return 65 + 39 * month; }
constexpr int kYearBarX = 704;

// Value label of month m's bar, "" when the month has none.
std::string MonthLabel(const CanvasTrace& trace, int month) { return TextAtOrEmpty(trace, MonthBarX(month) - 10, 305); }
}  // namespace

// The tests share a 10 kWp plant, so an entry of 100 kWh reads as 10 kWh/kWp.
class PlantYield : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    // The rated power has to be in place before DeriveChartScales, which computes the scales from
    // it. A test that changes this word must derive again.
    SetWord(5, 38, 100);  // 10 kWp: RatedPowerScale 1000
    DeriveChartScales();
    SetWord(2, 24, 1);
  }
};

TEST_F(PlantYield, PageFrameAndTexts) {
  // The year word 111 appears as 2011 under the chart and as 11 in the date stamp.
  SetWord(2, 15, 111);
  const CanvasTrace trace = TraceOf(DrawPlantYield);
  const PlacedText texts[] = {
      {245, 18, "Ertrag der Anlage", 24}, {305, 324, "Monate", 22}, {690, 321, "Jahr", 22}, {25, 35, "kWh/kWp", 16},
      {630, 35, "kWh/kWp", 16},           {315, 345, "2011", 18},   {104, 287, "Jan", 16},  {533, 287, "Dez", 16},
      {34, 276, "   0", 14},              {34, 256, "  15", 14},    {34, 59, " 165", 14},   {645, 275, "   0", 14},
      {645, 257, " 100", 14},             {645, 59, "1200", 14},    {8, 360, "00:00", 14},  {50, 360, "00/00/11", 14},
  };
  ExpectTexts(trace, texts);
  // The pitch is checked on all texts the page draws, not just on those listed above.
  for (const TraceOp& op : OpsOf(trace, "text")) EXPECT_EQ(op.font.Pitch, fpDefault) << op.text;
  EXPECT_TRUE(HasLine(trace, 70, 282, 580, 282));
  EXPECT_TRUE(HasLine(trace, 580, 282, 580, 65));
  EXPECT_TRUE(HasLine(trace, 65, 65, 75, 65));
  EXPECT_TRUE(HasLine(trace, 680, 282, 680, 65));
  EXPECT_TRUE(HasLine(trace, 675, 144, 685, 144));
}

// A month of exactly 5.0 draws no bar and no label but still counts in the year: 1500 + 60 + 50 =
// 1610 kWh over 10 kWp gives the 161 above the year bar.
TEST_F(PlantYield, MonthsAbove5KWhPerKWpGetBars) {
  SetMonthEntry(0, 1500);  // 150.0
  SetMonthEntry(1, 60);    // 6.0
  SetMonthEntry(2, 50);    // 5.0: no bar
  const CanvasTrace trace = TraceOf(DrawPlantYield);
  EXPECT_EQ(MonthLabel(trace, 1), "   150");
  EXPECT_EQ(MonthLabel(trace, 2), "   6");
  EXPECT_EQ(MonthLabel(trace, 3), "");
  const int jan = MonthBarX(1), feb = MonthBarX(2);
  EXPECT_TRUE(HasLine(trace, jan + 23, 282, jan + 23, 282 - 194));
  EXPECT_TRUE(HasLine(trace, feb + 23, 282, feb + 23, 282 - 7));
  // PixelRgb reads Image5 as the TraceOf call left it, so the drawing must come first. The lime
  // point lies inside the bar's front, the dark green one two pixels above the front's top edge.
  EXPECT_EQ(PixelRgb(Image5, jan + 3, 281), Rgb(clLime));
  EXPECT_EQ(PixelRgb(Image5, jan + 12, 282 - 194 - 2), Rgb(clDarkGreen));
  EXPECT_NE(PixelRgb(Image5, MonthBarX(3) + 3, 281), Rgb(clLime));
  EXPECT_EQ(OpsOf(trace, "floodfill").size(), 3u * 3u);  // two month bars and the year bar
  EXPECT_EQ(TextAtOrEmpty(trace, kYearBarX - 10, 301), "   161");
}

// The twelve entries add up to 10206 kWh, or 1020.6 kWh/kWp. Rounding would label the bar 1021, so
// the expected 1020 pins the truncation.
TEST_F(PlantYield, YearSumIsTruncated) {
  for (int e = 0; e < 11; ++e) SetMonthEntry(e, 900);  // 11 x 90.0
  SetMonthEntry(11, 306);                             // 30.6
  const CanvasTrace trace = TraceOf(DrawPlantYield);
  EXPECT_EQ(TextAtOrEmpty(trace, kYearBarX - 10, 301), "   1020");
  EXPECT_TRUE(HasLine(trace, kYearBarX + 23, 282, kYearBarX + 23, 282 - 181));
  EXPECT_EQ(PixelRgb(Image5, kYearBarX + 3, 200), Rgb(clLime));
}

TEST_F(PlantYield, NoDataNoBars) {
  const CanvasTrace trace = TraceOf(DrawPlantYield);
  // A bar takes three fills, as counted in the test of the month bars, so no fill at all rules out
  // the year bar too.
  EXPECT_TRUE(OpsOf(trace, "floodfill").empty());
}

// The count picks the twelve table entries to show, and the month word says which of them today's
// energy joins. Labels run from January, with "" for a month without a bar.
struct SlotCase {
  const char* name;
  std::uint32_t monthCount, monthWord;
  std::array<const char*, 12> labels;
};

class PlantYieldSlots : public PlantYield, public ::testing::WithParamInterface<SlotCase> {};

// Entry e holds 100 e kWh (10 e kWh/kWp up to entry 6553); today adds 12 kWh.
TEST_P(PlantYieldSlots, CurrentYearWithTodayInTheLoggersMonth) {
  for (int e = 0; e < 253; ++e) SetMonthEntry(e, std::uint16_t(std::min(100 * e, 65535)));
  SetTodayEnergy(1299);
  // This replaces the count of 1 written by the fixture's SetUp.
  SetWord(2, 24, GetParam().monthCount);
  SetWord(2, 14, GetParam().monthWord);
  const CanvasTrace trace = TraceOf(DrawPlantYield);
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(MonthLabel(trace, m), GetParam().labels[std::size_t(m - 1)]) << m;
}

// Count 13 starts at entry 12: January is 1200 + 12 = 1212 kWh, cut to 121. Count 0 shows entries
// 0 to 11 like a first year, and month word 0 adds today to no visible bar. Count 253 starts at
// entry 252, giving 2520; February then has only today's 1.2 kWh/kWp, too little for a bar.
INSTANTIATE_TEST_SUITE_P(
    MonthCounts, PlantYieldSlots,
    ::testing::Values(
        SlotCase{"Count13January", 13, 1, {"   121", "   130", "   140", "   150", "   160", "   170", "   180", "   190", "   200", "   210", "   220", "   230"}},
        SlotCase{"Count0", 0, 0, {"", "   10", "   20", "   30", "   40", "   50", "   60", "   70", "   80", "   90", "   100", "   110"}},
        // Year slot 21 holds only the table's last entry; the rest reads 0.
        SlotCase{"Count253PastTheTable", 253, 2, {"   2520", "", "", "", "", "", "", "", "", "", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });
