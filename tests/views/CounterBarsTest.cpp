// The per-inverter bar views: scale, pages, bar lengths and value labels.

#include <string>
#include <vector>

#include "CounterControls.h"
#include "PlantData.h"
#include "TestSupport.h"
#include "Unit8.h"

namespace {
// Checks the bar pages by setting words of the plant data, running a draw function through TraceOf
// and reading back the recorded canvas operations. Values go from SetWord or SetYearEnergy into
// the shared plant data and through the draw call into the trace, where BarsOf and TextAt find
// bars and labels by colour and position. Drawing also leaves its results in the globals
// CounterBarPeak and CounterBarScale, so those are read only after TraceOf has run. Words that a
// test does not set are expected to read as zero.
class CounterBarsTest : public PlantTest {
 protected:
  // Counter k's year energy words, high word first.
  static void SetYearEnergy(int k, std::uint32_t value) {
    // Counters are numbered from 1, so counter 1 fills words 1586 and 1587. The value 100000000
    // (0x05F5E100) is stored as 0x05F5, then 0xE100.
    SetLinear16(1584 + 2 * k, std::uint16_t(value >> 16));
    SetLinear16(1585 + 2 * k, std::uint16_t(value));
  }
};

// Both fields are in pixels; length is measured from the axis, not from the canvas edge.
struct Bar {
  int y, length;
};

// The bars: lime lines from the axis at x = 60.
std::vector<Bar> BarsOf(const CanvasTrace& trace) {
  std::vector<Bar> bars;
  // A bar of length 0 is still recorded as a lineto and returned here, which lets the tests
  // compare the number of bars with the number of counters on the page.
  for (const TraceOp& o : OpsOf(trace, "lineto"))
    if (o.pen.Color == clLime) bars.push_back({o.y, o.x - 60});
  return bars;
}

TEST(CounterBarScale, NextMultipleOfTheLeadingPowerOfTenAbovePeak) {
  // The scale lies strictly above the peak: 99 gives 100, but 100 gives 200. For 5000 the leading
  // power of ten is 1000, so the next multiple is 6000. Peaks below 10 all give 10.
  const std::pair<std::uint32_t, std::int32_t> cases[] = {
      {0, 10},           {9, 10},             {10, 20},           {57, 60},
      {99, 100},         {100, 200},          {5000, 6000},       {999999, 1000000},
      {1000000, 2000000}, {42949672, 50000000}, {429496729, 500000000}};
  for (const auto& [peak, scale] : cases) EXPECT_EQ(CounterBarScaleAbove(peak), scale) << peak;
}

TEST_F(CounterBarsTest, PowerBarOf12Point3Kilowatts) {
  SetWord(5, 37, 1);
  // Power is held in tenths of a kilowatt. The peak keeps only the whole kilowatts, 12, and the
  // next multiple of ten above it is 20.
  SetWord(3, 5, 123);
  const CanvasTrace trace = TraceOf(DrawCounterPowerBars);
  EXPECT_EQ(CounterBarPeak, 12u);
  EXPECT_EQ(CounterBarScale, 20);

  ASSERT_NE(TextAt(trace, 60, 310), nullptr);
  EXPECT_EQ(TextAt(trace, 60, 310)->text, "0");
  // Ten grid steps share the scale of 20, so each is worth 2 kW. Labels are padded to four
  // characters: three spaces before 8, two before 10.
  for (int j = 1; j <= 9; ++j) {
    const TraceOp* label = TextAt(trace, 50 + 60 * j, 310);
    ASSERT_NE(label, nullptr) << j;
    EXPECT_EQ(label->text, (j < 5 ? "   " : "  ") + std::to_string(2 * j));
  }
  ASSERT_NE(TextAt(trace, 650, 310), nullptr);
  EXPECT_EQ(TextAt(trace, 650, 310)->text, "  20");

  // One counter: m = 2, p = 133.
  const std::vector<Bar> bars = BarsOf(trace);
  ASSERT_EQ(bars.size(), 1u);
  // The row starts at 300 - 133 = 167, where both texts stand; the bar runs 7 pixels lower.
  EXPECT_EQ(bars[0].y, 174);
  // 123 tenths x 600 pixels / 200 tenths = 369. The bar ends at 60 + 369 = 429 and its value
  // stands 5 pixels further right, at 434.
  EXPECT_EQ(bars[0].length, 369);
  EXPECT_TRUE(HasLine(trace, 60, 174, 429, 174));
  ASSERT_NE(TextAt(trace, 42, 167), nullptr);
  EXPECT_EQ(TextAt(trace, 42, 167)->text, "1");
  const TraceOp* value = TextAt(trace, 434, 167);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->text, "12.3");
  EXPECT_EQ(value->font.Color, clBlack);
}

// The 1239 hundredths are cut to 123 tenths for the bar as well as for the label. Rounding would
// give 12.4 and a bar of 372 pixels.
TEST_F(CounterBarsTest, DayEnergyIsCutToTenthsNotRounded) {
  SetWord(5, 37, 1);
  SetWord(3, 41, 1239);  // 12.39 kWh
  const CanvasTrace trace = TraceOf(DrawCounterDayEnergyBars);
  EXPECT_EQ(CounterBarPeak, 12u);
  EXPECT_EQ(CounterBarScale, 20);
  const std::vector<Bar> bars = BarsOf(trace);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].length, 123 * 600 / 200);
  ASSERT_NE(TextAt(trace, 65 + 369, 167), nullptr);
  EXPECT_EQ(TextAt(trace, 65 + 369, 167)->text, "12.3");
}

// Title and unit carry their own x because it differs between the views; their y, 5 and 330, is
// the same for all three.
struct ViewCase {
  const char* name;
  void (*draw)();
  const char* zeroValue;
  const char* title;
  int titleX;
  const char* caption;
  const char* unit;
  int unitX;
};

const ViewCase kViews[] = {
    {"power", DrawCounterPowerBars, "0.0", "Aktuelle Tageseinzelleistung", 240, "Wechselrichter", "kW", 650},
    {"day energy", DrawCounterDayEnergyBars, "0.0", "Aktueller Tageseinzelertrag", 250, "Wechslerichter", "kWh", 645},
    {"year energy", DrawCounterYearEnergyBars, "  0", "Aktueller Jahreseinzelertrag", 245, "Wechselrichter", "kWh",
     645},
};

TEST_F(CounterBarsTest, AllZeroAndTheTextsOfEachView) {
  SetWord(5, 37, 3);
  for (const ViewCase& v : kViews) {
    SCOPED_TRACE(v.name);
    const CanvasTrace trace = TraceOf(v.draw);
    // With a peak of 0 the scale is still 10, so the bar length, value x 600 / scale, stays
    // defined.
    EXPECT_EQ(CounterBarScale, 10);
    EXPECT_EQ(TextAt(trace, 110, 310)->text, "   1");
    EXPECT_EQ(TextAt(trace, 650, 310)->text, "  10");
    for (const Bar& b : BarsOf(trace)) EXPECT_EQ(b.length, 0);
    // Three counters: p = 67.
    for (int i = 1; i <= 3; ++i) {
      const TraceOp* value = TextAt(trace, 65, 300 - 67 * i);
      ASSERT_NE(value, nullptr) << i;
      EXPECT_EQ(value->text, v.zeroValue);
    }
    const TraceOp* title = TextAt(trace, v.titleX, 5);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, v.title);
    EXPECT_EQ(title->font.Height, 24);
    const TraceOp* caption = TextAt(trace, 0, 18);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text, v.caption);
    EXPECT_EQ(caption->font.Height, 18);
    const TraceOp* unit = TextAt(trace, v.unitX, 330);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->text, v.unit);
    EXPECT_EQ(unit->font.Height, 18);
    ASSERT_NE(TextAt(trace, 8, 330), nullptr);
    EXPECT_EQ(TextAt(trace, 8, 330)->text, "00:00");
    EXPECT_EQ(TextAt(trace, 50, 330)->font.Height, 14);
  }
}

// The page field is the number of counters skipped, not a page number: 24 starts at counter 25.
struct PageCase {
  int count;
  int page;
  int firstCounter;  // 0: no bars
  int bars;
  int firstBarY;
  int lastBarY;
  bool button;
};

TEST_F(CounterBarsTest, PagesOfTwentyFourCounters) {
  // A page holds up to 24 bars and the second ends at counter 48, so a count of 60 looks like 48.
  // Row spacing follows the bars on the page, not the count: the single bar of count 25, page 24
  // lies at 174, as with one counter. The button shows from 25 counters on.
  const PageCase cases[] = {
      {0, 0, 0, 0, 0, 0, false},      {0, 24, 0, 0, 0, 0, false},   {3, 0, 1, 3, 240, 106, false},
      {24, 0, 1, 24, 296, 43, false}, {24, 24, 0, 0, 0, 0, false},  {25, 0, 1, 24, 296, 43, true},
      {25, 24, 25, 1, 174, 174, true}, {48, 24, 25, 24, 296, 43, true}, {60, 24, 25, 24, 296, 43, true},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " page " << c.page);
    SetWord(5, 37, std::uint32_t(c.count));
    CounterPage = c.page;
    // Done before each draw so that a button shown by an earlier case cannot pass for one shown by
    // this case.
    PlainControls().HideAll();
    const CanvasTrace trace = TraceOf(DrawCounterPowerBars);
    const std::vector<Bar> bars = BarsOf(trace);
    ASSERT_EQ(int(bars.size()), c.bars);
    EXPECT_EQ(PlainControls().moreCountersVisible, c.button);
    // The checks below call front() and back(), which are undefined for an empty vector.
    if (c.bars == 0) continue;
    EXPECT_EQ(bars.front().y, c.firstBarY);
    EXPECT_EQ(bars.back().y, c.lastBarY);
    ASSERT_NE(TextAt(trace, 42, c.firstBarY - 7), nullptr);
    EXPECT_EQ(TextAt(trace, 42, c.firstBarY - 7)->text, std::to_string(c.firstCounter));
    EXPECT_EQ(TextAt(trace, 42, c.lastBarY - 7)->text, std::to_string(c.firstCounter + c.bars - 1));
  }
}

// Year energies of 1000 MWh and more: the scale goes on by the same rule and
// the longest bar still fits.
TEST_F(CounterBarsTest, YearEnergyPeakOfAMillionKilowattHoursAndMore) {
  SetWord(5, 37, 2);
  const std::tuple<std::uint32_t, std::int32_t, int, const char*> cases[] = {
      {100000000u, 2000000, 300, "1000000"},       // 1,000,000 kWh
      {0xFFFFFFFFu, 50000000, 515, "42949672"},    // v x 600 needs more than 32 bits
  };
  // Energies are in hundredths of a kWh. The second one is cut to 42949672, and 42949672 x 600 /
  // 50000000 gives 515. Counter 1 stays at 0, so counter 2 alone sets the peak.
  for (const auto& [energy, scale, length, label] : cases) {
    SCOPED_TRACE(label);
    SetYearEnergy(2, energy);
    const CanvasTrace trace = TraceOf(DrawCounterYearEnergyBars);
    EXPECT_EQ(CounterBarScale, scale);
    const std::vector<Bar> bars = BarsOf(trace);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[1].length, length);
    ASSERT_NE(TextAt(trace, 65 + length, 300 - 89 * 2), nullptr);
    EXPECT_EQ(TextAt(trace, 65 + length, 300 - 89 * 2)->text, label);
  }
}

TEST_F(CounterBarsTest, GridAndAxes) {
  const CanvasTrace trace = TraceOf(DrawCounterPowerBars);
  ASSERT_EQ(trace.ops.front().op, "load");
  EXPECT_EQ(trace.ops.front().file, "b1.bmp");
  int grid = 0;
  for (const TraceOp& o : OpsOf(trace, "lineto"))
    if (o.pen.Style == psDot) ++grid;
  EXPECT_EQ(grid, 10);
  for (int x = 120; x <= 660; x += 60) EXPECT_TRUE(HasLine(trace, x, 305, x, 36)) << x;
  EXPECT_TRUE(HasLine(trace, 60, 305, 660, 305));
  EXPECT_TRUE(HasLine(trace, 60, 305, 60, 36));
  // The pen style separates solid lines of full height from the dotted grid, which uses the same
  // end points. The axis at x = 60 is 2 wide, any other solid one 1.
  for (const TraceOp& o : OpsOf(trace, "lineto"))
    if (o.fromY == 305 && o.y == 36 && o.pen.Style == psSolid) {
      EXPECT_EQ(o.pen.Width, o.x == 60 ? 2 : 1) << o.x;
    }
}
}  // namespace
