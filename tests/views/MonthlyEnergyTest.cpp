// The monthly energy chart "kWh-Monatsdaten" on Image12.
#include <array>

#include "ChartScales.h"
#include "EnergyChartsSupport.h"
#include "Unit12.h"
#include "ViewImages.h"

namespace {
// Left edge of a month's bar, for months 1 to 12: January is at 87, December at 637.
constexpr int BarX(int month) { return 37 + 50 * month; }
}  // namespace

class MonthlyEnergy : public PlantTest {};

TEST_F(MonthlyEnergy, PageFrameAndTexts) {
  SetWord(2, 13, 15);
  SetWord(2, 14, 5);
  // Counted from 1900: 111 must appear as "2011" under the chart and as "11" in the date.
  SetWord(2, 15, 111);
  SetWord(2, 16, 14);
  SetWord(2, 17, 7);
  const CanvasTrace trace = TraceOf(DrawMonthlyEnergy);
  ASSERT_FALSE(trace.ops.empty());
  EXPECT_EQ(trace.ops.front().file, "b1.bmp");
  const PlacedText texts[] = {
      {290, 15, "kWh-Monatsdaten", 24}, {28, 40, "kWh", 18},  {370, 285, "2011", 18}, {90, 258, "Jan", 16},
      {190, 258, "Mär", 16},           {640, 258, "Dez", 16}, {8, 300, "14:07", 14},  {50, 300, "15/05/11", 14},
  };
  ExpectTexts(trace, texts);
  EXPECT_TRUE(HasLine(trace, 60, 251, 60, 75));
  EXPECT_TRUE(HasLine(trace, 60, 251, 675, 251));
  // The full scale spans 176 pixels, from y = 251 up to 75; this line marks nine tenths of it.
  EXPECT_TRUE(HasLine(trace, 60, 92, 675, 92));   // grid
  EXPECT_TRUE(HasLine(trace, 55, 92, 65, 92));    // tick
  EXPECT_TRUE(HasLine(trace, 675, 255, 675, 245));  // last month tick
}

// The labels run from zero at the bottom to the full scale at the top, a tenth apart and padded to
// four characters.
struct AxisCase {
  const char* name;
  std::uint32_t fullScale;
  std::array<const char*, 11> labels;
};

class MonthlyEnergyAxis : public PlantTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(MonthlyEnergyAxis, LabelsInTenSteps) {
  // Set directly rather than derived from plant data, so the labels depend on this value alone.
  MonthEnergyFullScale = GetParam().fullScale;
  const CanvasTrace trace = TraceOf(DrawMonthlyEnergy);
  // The gaps between labels vary from 16 to 19 pixels, so the heights are listed instead of
  // calculated.
  constexpr std::array<int, 11> kLabelY{243, 227, 208, 190, 173, 156, 138, 120, 103, 85, 68};
  for (std::size_t k = 0; k < kLabelY.size(); ++k) EXPECT_EQ(TextAtOrEmpty(trace, 27, kLabelY[k]), GetParam().labels[k]) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Scales, MonthlyEnergyAxis,
    ::testing::Values(AxisCase{"StartUp100", 100, {"   0", "  10", "  20", "  30", "  40", "  50", "  60", "  70", "  80", "  90", " 100"}},
                      AxisCase{"Rated10kWp", 2000, {"   0", " 200", " 400", " 600", " 800", "1000", "1200", "1400", "1600", "1800", "2000"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The month count selects twelve entries starting at (count - 1) / 12 * 12, or at 0 for a count of
// 0. The month word, independently of the count, selects the bar that also receives today's
// energy. Count 13 with month 1 starts at entry 12, so January shows 1012 + 12 = 1024.
struct BarsCase {
  const char* name;
  std::uint32_t monthCount;
  std::uint32_t monthWord;
  std::array<int, 12> kWh;  // bar values of January .. December
};

class MonthlyEnergyBars : public PlantTest, public ::testing::WithParamInterface<BarsCase> {};

// Entry e holds 1000 + e kWh, today's energy is 12.99 kWh.
TEST_P(MonthlyEnergyBars, CurrentYearSlotWithTodayInTheLoggersMonth) {
  // Every entry has its own value, so a printed number tells which entry was read. The table ends
  // at entry 252.
  for (int e = 0; e < 253; ++e) SetMonthEntry(e, std::uint16_t(1000 + e));
  // Given in hundredths of a kWh. The fraction .99 separates truncation from rounding: the bar
  // gains 12, not 13.
  SetTodayEnergy(1299);
  SetWord(2, 24, GetParam().monthCount);
  SetWord(2, 14, GetParam().monthWord);
  const CanvasTrace trace = TraceOf(DrawMonthlyEnergy);
  // Three blanks precede the number whatever its length, so this is a fixed prefix and not padding
  // to a width.
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(TextAtOrEmpty(trace, BarX(m) - 5, 274), "   " + std::to_string(GetParam().kWh[m - 1])) << "month " << m;
}

// The last two cases reach beyond the table. Missing entries count as 0, yet today's 12 kWh is
// still added, which leaves March at 12 for count 65535.
INSTANTIATE_TEST_SUITE_P(
    MonthCounts, MonthlyEnergyBars,
    ::testing::Values(
        BarsCase{"Count13January", 13, 1, {1024, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023}},
        BarsCase{"Count0NoMonth", 0, 0, {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011}},
        BarsCase{"Count24December", 24, 12, {1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1035}},
        // Year slot 21 holds only the table's last entry; the rest reads 0.
        BarsCase{"Count253PastTheTable", 253, 1, {1264, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        BarsCase{"Count65535FarPastTheTable", 65535, 3, {0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonthlyEnergy, BarOfHalfTheScaleRises88Pixels) {
  MonthEnergyFullScale = 2000;
  // A count of 1 selects the first twelve entries, so June is entry 5.
  SetWord(2, 24, 1);
  SetMonthEntry(5, 1000);  // June
  const CanvasTrace trace = TraceOf(DrawMonthlyEnergy);
  // 1000 of 2000 is half of the 176 pixels, which puts the top at y = 163 and the left edge at x =
  // 337.
  const int x = BarX(6), top = 251 - 88;
  EXPECT_TRUE(HasLine(trace, x + 23, 251, x + 23, top));
  // Sampled just above the base line and, next, just below the top, so that a fill stopping short
  // at either end is noticed.
  EXPECT_EQ(PixelRgb(Image12, x + 3, 250), Rgb(clLime));
  EXPECT_EQ(PixelRgb(Image12, x + 3, top + 2), Rgb(clLime));
  EXPECT_EQ(PixelRgb(Image12, x, 200), Rgb(clDarkGreen));  // left edge of the monthly bar
  EXPECT_EQ(PixelRgb(Image12, x + 12, top - 2), Rgb(clDarkGreen));  // top face
  EXPECT_NE(PixelRgb(Image12, x + 12, top - 8), Rgb(clDarkGreen));  // above the bar
  EXPECT_NE(PixelRgb(Image12, x + 12, top - 8), Rgb(clLime));
}
