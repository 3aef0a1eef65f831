// The minute course: scale, slot order, counter selection and colours, page
// layout.

#include <array>
#include <vector>

#include "CounterControls.h"
#include "PlantData.h"
#include "TestSupport.h"
#include "Unit11.h"
#include "ViewImages.h"

namespace {
// The twenty points are spread evenly between the frame's edges, 56 and 717, as 56 + 661 * j / 19
// with the fraction dropped. For j = 1 this gives 90, for j = 10 it gives 403.
constexpr std::array<int, 20> kPointX{56,  90,  125, 160, 195, 229, 264, 299, 334, 369,
                                      403, 438, 473, 508, 543, 577, 612, 647, 682, 717};

struct Curve {
  TColor color;
  std::vector<std::pair<int, int>> points;
};

// The curves in drawing order: runs of width-2 lines, 19 segments each.
std::vector<Curve> CurvesOf(const CanvasTrace& trace) {
  // A curve has no mark of its own in the trace, so it is recognised by pen width 2 and cut by
  // count. The first segment brings its start and its end, the other 18 only their ends, which
  // makes 20 points. A curve with fewer segments would swallow the start of the next one.
  std::vector<Curve> curves;
  for (const TraceOp& o : trace.ops) {
    if (o.op != "lineto" || o.pen.Width != 2) continue;
    if (curves.empty() || curves.back().points.size() == 20) {
      curves.push_back({o.pen.Color, {{o.fromX, o.fromY}}});
    }
    curves.back().points.push_back({o.x, o.y});
  }
  return curves;
}


class MinuteCourseTest : public PlantTest {
 protected:
  // Counters run from 1 and slots from 0 to 19, with 20 words in a row per counter. Slot 13 of
  // counter 47 is therefore word 20 * 46 + 13 = 933.
  static void SetRing(int counter, int slot, std::uint16_t value) { SetLinear16B(20 * (counter - 1) + slot, value); }
};

// The scale is the leading digit plus one, followed by zeros: 37 gives 40, 99 gives 100, 65535
// gives 70000. Below 10 it stays at 10, also for an all-zero ring. The label is padded to six
// characters and simply grows longer beyond that.
struct ScaleCase {
  std::uint16_t max;
  std::uint32_t scale;
  const char* topLabel;  // 100 M
};

TEST_F(MinuteCourseTest, ScaleIsOneRoundStepAboveTheLargestSample) {
  const ScaleCase cases[] = {{0, 10, "  1000"},       {9, 10, "  1000"},      {10, 20, "  2000"},
                             {37, 40, "  4000"},      {99, 100, " 10000"},    {100, 200, " 20000"},
                             {950, 1000, "100000"},   {65535, 70000, "7000000"}};
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.max);
    // Without clearing, the sample of the case before would remain and could decide the scale.
    PlantData.Clear();
    // In the ring of counter 47: neither ticked nor configured.
    SetRing(47, 13, c.max);
    const CanvasTrace trace = TraceOf(DrawMinuteCourse);
    EXPECT_EQ(MinuteScale, c.scale);
    const TraceOp* top = TextAt(trace, 10, 43);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->text, c.topLabel);
    EXPECT_EQ(top->font.Color, clRed);
  }
}

TEST_F(MinuteCourseTest, AllZeroGivesFlatCurveAndLabelsOfHundreds) {
  const CanvasTrace trace = TraceOf(DrawMinuteCourse);
  const char* labels[] = {"   100", "   200", "   300", "   400", "   500",
                          "   600", "   700", "   800", "   900", "  1000"};
  // Labels stand 25 pixels apart, counted upwards from the zero label at y = 293, so k = 10 is the
  // one at y = 43. With the smallest scale, 10, each step is worth 100.
  for (int k = 1; k <= 10; ++k) {
    const TraceOp* t = TextAt(trace, 10, 293 - 25 * k);
    ASSERT_NE(t, nullptr) << k;
    EXPECT_EQ(t->text, labels[k - 1]);
  }
  const std::vector<Curve> curves = CurvesOf(trace);
  ASSERT_EQ(curves.size(), 1u);
  // Zero samples lie on the base line, y = 300, at every one of the twenty points.
  for (std::size_t j = 0; j < 20; ++j) EXPECT_EQ(curves[0].points[j], std::make_pair(kPointX[j], 300));
}

// A large sample of an unticked counter sets the scale of every curve.
TEST_F(MinuteCourseTest, UntickedCounterSetsTheScale) {
  for (int s = 0; s < 20; ++s) SetRing(1, s, 500);
  SetRing(30, 0, 5000);
  const std::vector<Curve> curves = CurvesOf(TraceOf(DrawMinuteCourse));
  EXPECT_EQ(MinuteScale, 6000u);
  ASSERT_EQ(curves.size(), 1u);
  // The full scale is 252 pixels high. 500 of 6000 rises 21 pixels, to y = 279; scaled by its own
  // counter alone, to 600, the curve would rise 210.
  for (const auto& p : curves[0].points) EXPECT_EQ(p.second, 300 - 500 * 252 / 6000);
}

// A slot covers three minutes. The newest is minute / 3 and the oldest is the one after it,
// wrapping at 20: minute 30 gives 10 and 11, minute 57 gives 19 and 0.
struct SlotCase {
  int minute;
  int oldest;
  int newest;
};

TEST_F(MinuteCourseTest, OldestSlotLeftNewestRight) {
  // Slot s holds 10 (s + 1): M = 300, so every slot has its own height.
  for (int s = 0; s < 20; ++s) SetRing(1, s, std::uint16_t(10 * (s + 1)));
  const SlotCase cases[] = {{0, 1, 0}, {2, 1, 0}, {3, 2, 1}, {30, 11, 10}, {57, 0, 19}, {59, 0, 19}};
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.minute);
    SetWord(2, 17, std::uint32_t(c.minute));
    const std::vector<Curve> curves = CurvesOf(TraceOf(DrawMinuteCourse));
    ASSERT_EQ(curves.size(), 1u);
    const auto& pts = curves[0].points;
    // At minute 0 the left end shows slot 1, 20 * 252 / 300 = 16 pixels up, and the right end slot
    // 0, 8 pixels up. Integer division drops the fraction, as the expected heights must too.
    EXPECT_EQ(pts.front(), std::make_pair(56, 300 - 10 * (c.oldest + 1) * 252 / 300));
    EXPECT_EQ(pts.back(), std::make_pair(717, 300 - 10 * (c.newest + 1) * 252 / 300));
  }
}

TEST_F(MinuteCourseTest, TickedCountersInTheirBoxColoursAndOrder) {
  auto& ticks = PlainControls().ticked;
  ticks.fill(false);
  // The ticks are flags indexed from 0, so the mixed order of this list cannot influence the
  // drawing order.
  for (int k : {33, 2, 14, 16, 17, 48}) ticks[std::size_t(k - 1)] = true;
  const std::vector<Curve> curves = CurvesOf(TraceOf(DrawMinuteCourse));
  // 16 and 48 have disabled boxes and never appear.
  const TColor expected[] = {clRed, clGradientActiveCaption, clLime, clLime};
  // Stops the test before the loop could index past the expected colours.
  ASSERT_EQ(curves.size(), std::size(expected));
  for (std::size_t i = 0; i < curves.size(); ++i) EXPECT_EQ(curves[i].color, expected[i]) << i;
}

TEST_F(MinuteCourseTest, ShowsTheBoxesOfTheConfiguredCounters) {
  // A count above the 48 boxes shows all of them and no more, as 60 does.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {5, 5}, {48, 48}, {60, 48}};
  for (const auto& [count, visible] : cases) {
    SCOPED_TRACE(count);
    // Each count starts with hidden boxes; otherwise those shown for a larger count could hide a
    // failure to show them.
    PlainControls().HideAll();
    SetWord(5, 37, std::uint32_t(count));
    const CanvasTrace trace = TraceOf(DrawMinuteCourse);
    for (int k = 1; k <= 48; ++k) EXPECT_EQ(PlainControls().visible[std::size_t(k - 1)], k <= visible) << k;
    // "01" is ticked in the form: counter 1 is drawn even when its box is hidden.
    EXPECT_EQ(CurvesOf(trace).size(), 1u);
  }
}

TEST_F(MinuteCourseTest, PageLayout) {
  SetWord(2, 16, 9);
  SetWord(2, 17, 5);
  SetWord(2, 13, 7);
  SetWord(2, 14, 3);
  // The year word counts from 1900, so 111 is 2011 and prints as "11".
  SetWord(2, 15, 111);
  const CanvasTrace trace = TraceOf(DrawMinuteCourse);
  ASSERT_EQ(trace.ops.front().op, "load");
  EXPECT_EQ(trace.ops.front().file, "b1.bmp");

  struct Expected {
    int x, y;
    const char* text;
    int height;
    TColor color;
  };
  // The minute labels start 4 pixels left of their points and count back in steps of three, from
  // 19 * 3 = 57 at the oldest slot to 0 at the newest.
  const Expected texts[] = {
      {10, 292, "     0", 14, clRed},
      {52, 304, "-57", 14, clBlack},
      {86, 304, "-54", 14, clBlack},
      {678, 304, "-3", 14, clBlack},
      {713, 304, "-0", 14, clBlack},
      {8, 375, "09:05", 14, clBlack},
      {706, 320, "09:05", 14, clBlack},
      {50, 375, "07/03/11", 14, clBlack},
      {225, 12, "Minutenverlauf der Einzelleistungen", 24, clBlack},
      {360, 337, "Minuten", 20, clBlack},
      {10, 14, "[W]", 18, clRed},
  };
  for (const Expected& e : texts) {
    SCOPED_TRACE(e.text);
    const TraceOp* t = TextAt(trace, e.x, e.y);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, e.text);
    EXPECT_EQ(t->font.Height, e.height);
    EXPECT_EQ(t->font.Color, e.color);
    EXPECT_EQ(t->font.Name, "Arial");
    EXPECT_EQ(t->brush.Style, bsClear);
  }

  // Dotted grey grid, then the solid frame over it.
  int grid = 0;
  for (const TraceOp& o : OpsOf(trace, "lineto"))
    if (o.pen.Style == psDot) {
      EXPECT_EQ(o.pen.Color, clGray);
      ++grid;
    }
  // Ten horizontal lines, 25 pixels apart from y = 275 up to 50, and one vertical line for each of
  // the twenty points.
  EXPECT_EQ(grid, 30);
  EXPECT_TRUE(HasLine(trace, 56, 275, 718, 275));
  EXPECT_TRUE(HasLine(trace, 56, 50, 718, 50));
  for (const int x : kPointX) EXPECT_TRUE(HasLine(trace, x, 50, x, 300)) << x;
  EXPECT_TRUE(HasLine(trace, 717, 50, 717, 300));
  EXPECT_TRUE(HasLine(trace, 56, 300, 718, 300));
}
}  // namespace
