// The yearly energy balance "Jahresenergiebilanz" on Image4.
#include <array>
#include <optional>
#include <vector>

#include "ChartScales.h"
#include "EnergyChartsSupport.h"
#include "Unit4.h"
#include "ViewImages.h"

namespace {
// Two pixels a day: day 1 starts at 52 and day 366 at 782, the right end of the base line.
constexpr int DayX(int day) { return 50 + 2 * day; }

// The pen colour tells the rectangles apart: lime for the day bars, blue for the line at today.
std::vector<TraceOp> RectsIn(const CanvasTrace& trace, TColor pen) {
  std::vector<TraceOp> rects;
  for (const TraceOp& op : OpsOf(trace, "rect"))
    if (op.pen.Color == pen) rects.push_back(op);
  return rects;
}

// Top of day d's bar, or none when the day draws no bar.
std::optional<int> DayBarTop(const CanvasTrace& trace, int day) {
  // A bar counts only if it stands on the base line at 316 and is exactly two pixels wide, so a
  // misplaced bar reads as missing.
  for (const TraceOp& op : RectsIn(trace, clLime))
    if (op.x1 == DayX(day) && op.y1 == 316 && op.x2 == DayX(day) + 2) return op.y2;
  return std::nullopt;
}

// Day entries are 0-based: day d is entry d - 1.
void SetDay(int day, std::uint16_t tenthsKWh) { SetDayEntry(day - 1, tenthsKWh); }
}  // namespace

// Day entries are tenths of a kWh, so the cap of 700 is 70 kWh. The axis puts 120 kWh on the 260
// pixels from 316 up to 56, and bar heights are cut to whole pixels.
class YearlyBalance : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    SetWord(5, 38, 100);  // 10 kWp: cap 700, full scale 120 kWh
    DeriveChartScales();
  }
};

// The labels sit 7 pixels above the height they name: 120 at y 49 belongs to the grid line at 56.
TEST_F(YearlyBalance, PageFrameAndTexts) {
  const CanvasTrace trace = TraceOf(DrawYearlyBalance);
  const PlacedText texts[] = {
      {10, 309, "   0", 16}, {10, 244, "  30", 16}, {10, 179, "  60", 16}, {10, 115, "  90", 16},
      {10, 49, " 120", 16},  {290, 12, "Jahresenergiebilanz", 24},          {5, 25, "[kWh]", 18},
      {68, 320, "Jan", 16},  {733, 320, "Dez", 16}, {8, 370, "00:00", 14},  {50, 370, "00/00/0", 14},
  };
  ExpectTexts(trace, texts);
  EXPECT_TRUE(HasLine(trace, 50, 316, 782, 316));
  EXPECT_TRUE(HasLine(trace, 50, 316, 50, 56));
  EXPECT_TRUE(HasLine(trace, 50, 56, 782, 56));  // top grid line
  EXPECT_TRUE(HasLine(trace, 718, 320, 718, 310));
  EXPECT_TRUE(HasLine(trace, 780, 316, 780, 56));
}

// The entry is the stored value before capping and lowering; top is the y where the bar must end,
// or nullopt if the day must draw none.
struct DayCase {
  int day;
  std::uint16_t entry;
  std::optional<int> top;
};

// Each block of 30 days loses its peak to the running maximum the peak displaced.
TEST_F(YearlyBalance, CappedDaysWithEveryBlocksPeakLowered) {
  // Blocks start at multiples of 30, which is why day 31 survives: it shares a block with day 30.
  // In the block from 90 the running maximum goes 10, 50, 80, so 80 falls back to 50 and ends at
  // 316 - 10 = 306, like day 91. A peak that comes first displaces 0 and vanishes. An equal value
  // displaces nothing, so day 61 keeps 70 kWh, 151 pixels.
  const DayCase cases[] = {
      {30, 900, std::nullopt},  // first and highest of block 1: lowered to 0
      {31, 500, 208},           // 50 kWh rise 108 pixels
      {60, 900, std::nullopt},  // capped to 700, the peak of block 2
      {61, 900, 165},           // capped to 700, equal to the peak: kept
      {90, 10, 314}, {91, 50, 306}, {92, 30, 310}, {93, 80, 306}, {94, 20, 312},  // 80 becomes 50
      {120, 90, std::nullopt}, {121, 40, 308}, {122, 30, 310},                   // 90 becomes 0
      {360, 300, std::nullopt}, {366, 200, 273},                                 // last block: 360..366
  };
  for (const DayCase& c : cases) SetDay(c.day, c.entry);
  const CanvasTrace trace = TraceOf(DrawYearlyBalance);
  int bars = 0;
  for (const DayCase& c : cases) {
    EXPECT_EQ(DayBarTop(trace, c.day), c.top) << "day " << c.day;
    bars += c.top.has_value();
  }
  // The total of ten bars also proves that no day outside the cases draws one.
  EXPECT_EQ(int(RectsIn(trace, clLime).size()), bars);
  for (const TraceOp& op : RectsIn(trace, clLime)) EXPECT_EQ(op.pen.Width, 2);
  EXPECT_EQ(PixelRgb(Image4, DayX(31), 300), Rgb(clLime));
  EXPECT_EQ(PixelRgb(Image4, DayX(31) + 1, 210), Rgb(clLime));
  // Day 31 ends at 208, so the column must be free of lime at 200.
  EXPECT_NE(PixelRgb(Image4, DayX(31), 200), Rgb(clLime));
}

// The month and day go into block 2, words 14 and 13. lineX is the left edge of the blue line,
// nullopt when none may be drawn.
struct TodayCase {
  const char* name;
  std::uint32_t month, day;
  std::optional<int> lineX;
};

class YearlyBalanceToday : public YearlyBalance, public ::testing::WithParamInterface<TodayCase> {};

TEST_P(YearlyBalanceToday, BlueLineAtTodayDaysDrawnEitherWay) {
  SetWord(2, 14, GetParam().month);
  SetWord(2, 13, GetParam().day);
  // Day 30 is there to take the lowering. Without it day 31 would be the first and highest of its
  // block and would lose its bar.
  SetDay(30, 900);
  SetDay(31, 500);
  const CanvasTrace trace = TraceOf(DrawYearlyBalance);
  const std::vector<TraceOp> lines = RectsIn(trace, clBlue);
  // This must be an ASSERT, since lines[0] is read below.
  ASSERT_EQ(lines.size(), GetParam().lineX ? 1u : 0u);
  if (GetParam().lineX) {
    const int t = *GetParam().lineX;
    // The line ends at 58, two pixels short of the top grid line.
    EXPECT_EQ((std::array{lines[0].x1, lines[0].y1, lines[0].x2, lines[0].y2}), (std::array{t, 316, t + 2, 58}));
    EXPECT_EQ(lines[0].pen.Width, 2);
  }
  EXPECT_EQ(DayBarTop(trace, 31), 208);
}

// The day count includes 29 February: 1 March is day 61, so x = 50 + 122 = 172, and 31 December is
// day 366 at 782. Month words 0 and 13 name no month and give no line.
INSTANTIATE_TEST_SUITE_P(Dates, YearlyBalanceToday,
                         ::testing::Values(TodayCase{"FirstOfMarch", 3, 1, 172}, TodayCase{"NewYearsEve", 12, 31, 782},
                                           TodayCase{"NoMonthYet", 0, 0, std::nullopt},
                                           TodayCase{"MonthWord13", 13, 5, std::nullopt},
                                           // A snapshot's 32-bit day word can put today past any coordinate.
                                           TodayCase{"DayPastAnyCoordinate", 1, 0x7FFFFFFF, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// With a cap of 0 even 40 kWh on every day leaves no bar, while the line at today and the axis
// remain. The scale does not shrink to zero with the rated power: its top label reads 40.
TEST_F(YearlyBalance, NoRatedPowerCapsEveryDayToZero) {
  SetWord(5, 38, 0);
  // SetUp has already derived the scales for 10 kWp, so they must be derived again for the new
  // word.
  DeriveChartScales();
  SetWord(2, 14, 3);
  SetWord(2, 13, 1);
  for (int day = 1; day <= 366; ++day) SetDay(day, 400);
  const CanvasTrace trace = TraceOf(DrawYearlyBalance);
  EXPECT_TRUE(RectsIn(trace, clLime).empty());
  EXPECT_EQ(RectsIn(trace, clBlue).size(), 1u);
  EXPECT_EQ(TextAtOrEmpty(trace, 10, 49), "  40");
}
