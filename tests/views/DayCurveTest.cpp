// The day curve page, read from its trace.
#include <gtest/gtest.h>

#include "ChartPage.h"
#include "ChartScales.h"
#include "PlantData.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "ViewImages.h"

namespace {

// Checks the curves, axes and labels of a page with three panels: the day before yesterday,
// yesterday and today, from left to right. Each series stores three slots of 144 ten-minute
// samples, and the ring position in word (5, 24) says which slot is today's. The tests fill
// samples, clock and layout words, draw through TraceOf and pick out a curve by pen colour and x
// range. DayPowerFullScale is a shared global, so tests that compute power heights set it
// themselves before drawing.
constexpr int kPower = 100, kIrradiation = 533;  // Area16 linear start of each series

class DayCurveTest : public PlantTest {
 protected:
  CanvasTrace Draw() { return TraceOf([] { DrawDayCurve(); }); }
  static void SetClock(std::uint32_t hour, std::uint32_t minute) {
    SetWord(2, 16, hour);
    SetWord(2, 17, minute);
  }
  // The year word counts from 1900, so 112 stands for 2012.
  static void SetDate(std::uint32_t day, std::uint32_t month, std::uint32_t yearWord) {
    SetWord(2, 13, day);
    SetWord(2, 14, month);
    SetWord(2, 15, yearWord);
  }
  // Points the curve of one colour reaches (lineto ends), optionally within x range.
  static std::vector<std::pair<int, int>> Curve(const CanvasTrace& t, TColor color, int xFrom = 0, int xTo = 10000) {
    std::vector<std::pair<int, int>> points;
    // Pen width 2 is part of the filter, so a thinner line of the same colour is not taken for the
    // curve. The x range includes xFrom but not xTo, so neighbouring ranges can share a border.
    for (const TraceOp& o : OpsOf(t, "lineto"))
      if (o.pen.Color == color && o.pen.Width == 2 && o.x >= xFrom && o.x < xTo) points.emplace_back(o.x, o.y);
    return points;
  }
  // Reports a missing point without ending the test; the 0 returned then usually makes the
  // caller's comparison fail too.
  static int YAt(const std::vector<std::pair<int, int>>& curve, int x) {
    for (const auto& [px, py] : curve)
      if (px == x) return py;
    ADD_FAILURE() << "no point at x = " << x;
    return 0;
  }
};

// With the date words at 0, only today's label appears, as " 0.0.1900", and the labels of the past
// days are left out.
TEST_F(DayCurveTest, NoDataAtAll) {
  const CanvasTrace t = Draw();
  EXPECT_EQ(t.ops.front().op, "load");
  EXPECT_EQ(t.ops.front().file, "b1.bmp");
  EXPECT_EQ(TextAt(t, 10, 292)->text, "     0");
  for (int k = 1; k <= 11; ++k) EXPECT_EQ(TextAt(t, 10, 292 - 21 * k)->text, "   0") << k;
  EXPECT_EQ(TextAt(t, 10, 40)->text, "   10");
  EXPECT_EQ(TextAt(t, 330, 12)->text, "Gesamtleistung");
  EXPECT_EQ(TextAt(t, 758, 292), nullptr);
  EXPECT_EQ(FindText(t, "[W/qm]"), nullptr);
  // Only today's date label, and the 8..20 h time axis.
  EXPECT_EQ(TextAt(t, 600, 328)->text, " 0.0.1900");
  EXPECT_EQ(TextAt(t, 368, 328), nullptr);
  EXPECT_EQ(TextAt(t, 137, 328), nullptr);
  EXPECT_EQ(TextAt(t, 52, 304)->text, "8");
  EXPECT_EQ(TextAt(t, 747, 304)->text, "20");
  EXPECT_EQ(TextAt(t, 8, 375)->text, "00:00");
  EXPECT_EQ(TextAt(t, 50, 375)->text, "00/00/0");
  // Past days run flat on the axis; today's panel has nothing.
  const auto power = Curve(t, clLime);
  ASSERT_FALSE(power.empty());
  for (const auto& [x, y] : power) EXPECT_EQ(y, 300);
  EXPECT_TRUE(Curve(t, clLime, 520).empty());
  EXPECT_TRUE(Curve(t, clYellow).empty());
}

TEST_F(DayCurveTest, SensorFlagOnlyExactlyOneShowsIrradiation) {
  for (const std::uint32_t flag : {0u, 1u, 2u}) {
    SCOPED_TRACE(flag);
    // The irradiation axis, caption, curve and longer title have to appear together, and only for
    // the value 1.
    SetWord(5, 42, flag);
    SetClock(12, 0);
    const CanvasTrace t = Draw();
    const bool sensor = flag == 1;
    EXPECT_EQ(FindText(t, "[W/qm]") != nullptr, sensor);
    EXPECT_EQ(FindText(t, "---- Globalstrahlung") != nullptr, sensor);
    EXPECT_EQ(!Curve(t, clYellow).empty(), sensor);
    EXPECT_EQ(TextAt(t, 758, 40) != nullptr, sensor);
    if (sensor) {
      EXPECT_EQ(TextAt(t, 758, 40)->text, "1200");
      EXPECT_EQ(TextAt(t, 758, 292)->text, "0");
      EXPECT_EQ(TextAt(t, 260, 12)->text, "Gesamtleistung / Globalstrahlung");
      EXPECT_EQ(FindText(t, "---- Globalstrahlung")->font.Color, clYellow);
    } else {
      EXPECT_EQ(TextAt(t, 330, 12)->text, "Gesamtleistung");
    }
  }
}

TEST_F(DayCurveTest, RingPositionAboveTwoIsDrawnAsZeroAndWrittenBack) {
  // The ring has the positions 0 to 2; 5 is replaced by 0, which makes slot 0 today's, and the
  // plant data itself is corrected.
  SetWord(5, 24, 5);
  SetWord(5, 20, 1);
  SetLinear16(kPower + 0 * 144 + 10, 100);  // slot 0 = today when the ring reads 0
  // Late enough for sample 10, which belongs to 01:40, to lie in the past and be drawn.
  SetClock(23, 0);
  DayPowerFullScale = 12000;
  const CanvasTrace t = Draw();
  EXPECT_EQ(PlantData.Word(5, 24), 0u);
  // Full scale is 252 pixels high, so a sample of 100 at 12000 lies 210 pixels above the axis, at
  // y = 90.
  EXPECT_EQ(YAt(Curve(t, clLime, 520), 523 + int(1.611 * 10)), 300 - 100 * 25200 / 12000);
}

TEST_F(DayCurveTest, SingleZeroBetweenHighSamplesIsBridgedInBothSeries) {
  SetWord(5, 20, 1);  // whole day
  SetWord(5, 42, 1);
  SetWord(5, 24, 2);  // yesterday is slot 1, the day before slot 0
  DayPowerFullScale = 12000;  // power threshold 6
  // Yesterday's power: 50, 0, 60 bridged; 50, 0, 0, 60 not.
  const int y = kPower + 144;
  SetLinear16(y + 10, 50);
  SetLinear16(y + 12, 60);
  SetLinear16(y + 20, 50);
  SetLinear16(y + 23, 60);
  // Yesterday's irradiation: 150, 0, 200 bridged; 150, 0, 100 not (100 is not above).
  const int yi = kIrradiation + 144;
  SetLinear16(yi + 30, 150);
  SetLinear16(yi + 32, 200);
  SetLinear16(yi + 40, 150);
  SetLinear16(yi + 42, 100);
  // Across the slot border: slot 1 sample 0 sits between slot 0 sample 143 and slot 1 sample 1.
  SetLinear16(kPower + 143, 40);
  SetLinear16(kPower + 145, 40);
  const CanvasTrace t = Draw();
  const auto power = Curve(t, clLime, 288, 520);
  // Whole-day layout: each sample is 1.611 pixels wide, and the position is cut to whole pixels,
  // not rounded.
  const auto x = [](int i) { return 290 + int(1.611 * i); };
  // The gap takes the value before it: sample 11 is drawn at 50, not at 60 or at the mean. Two
  // zeros in a row, samples 21 and 22, stay on the axis.
  EXPECT_EQ(YAt(power, x(11)), 300 - 50 * 25200 / 12000);
  EXPECT_EQ(YAt(power, x(21)), 300);
  EXPECT_EQ(YAt(power, x(22)), 300);
  EXPECT_EQ(YAt(power, x(0)), 300 - 40 * 25200 / 12000);
  const auto irr = Curve(t, clYellow, 288, 520);
  // The irradiation curve starts one pixel to the left of the power curve.
  const auto xi = [](int i) { return 289 + int(1.611 * i); };
  EXPECT_EQ(YAt(irr, xi(31)), 300 - 150 * 252 / 1200);
  EXPECT_EQ(YAt(irr, xi(41)), 300);
}

TEST_F(DayCurveTest, TodayFollowsTheLoggersClock) {
  struct Case {
    const char* what;
    bool wholeDay;
    std::uint32_t hour, minute;
    int irradiationPoints, powerPoints;  // lineto count in today's panel
  };
  // A sample counts once its ten minutes have begun: 10:35 is 635 minutes, which gives 64
  // irradiation points, and the power curve has one fewer. The daytime layout starts at 08:00 and
  // drops the first 48 samples, leaving 16. Clock values past the end of the axis are held at the
  // full 144 or 72.
  const Case cases[] = {
      {"00:00 whole day", true, 0, 0, 0, 0},
      {"00:05 whole day", true, 0, 5, 1, 0},
      {"10:35 whole day", true, 10, 35, 64, 63},
      {"24:00 and beyond", true, 30, 0, 144, 143},
      {"07:55 daytime layout", false, 7, 55, 0, 0},
      {"10:35 daytime layout", false, 10, 35, 16, 15},
      {"21:00 daytime layout", false, 21, 0, 72, 71},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetWord(5, 20, c.wholeDay ? 1 : 0);
    SetWord(5, 42, 1);
    SetClock(c.hour, c.minute);
    const CanvasTrace t = Draw();
    const auto irr = Curve(t, clYellow, 520);
    const auto power = Curve(t, clLime, 521);
    EXPECT_EQ(int(irr.size()), c.irradiationPoints);
    // Today's power starts on its first sample and draws a line to each sample
    // including the first.
    EXPECT_EQ(int(power.size()), c.powerPoints);
  }
}

TEST_F(DayCurveTest, TodayStartsAtItsOwnPoints) {
  SetWord(5, 20, 1);
  SetWord(5, 42, 1);
  SetClock(0, 5);
  const CanvasTrace t = Draw();
  const auto lines = OpsOf(t, "lineto");
  bool found = false;
  // The curve does not begin on its first sample but at the fixed point (521, 281), from where it
  // falls to the sample of 0 at y = 300.
  for (const TraceOp& o : lines)
    if (o.pen.Color == clYellow && o.fromX == 521 && o.fromY == 281 && o.x == 521 && o.y == 300) found = true;
  EXPECT_TRUE(found);
  SetClock(20, 30);  // the last past-day samples in the daytime layout
  SetWord(5, 20, 0);
  const CanvasTrace day = Draw();
  const auto irrToday = Curve(day, clYellow, 520);
  // The daytime layout covers samples 48 to 119 at 3.222 pixels each, twice the whole-day step.
  // Irradiation ends on sample 119 and power on 118, on past days as well as today.
  EXPECT_EQ(irrToday.back().first, 521 + int(3.222 * (119 - 48)));
  EXPECT_EQ(Curve(day, clLime, 521).back().first, 523 + int(3.222 * (118 - 48)));
  EXPECT_EQ(Curve(day, clLime, 288, 520).back().first, 290 + int(3.222 * (118 - 48)));
}

TEST_F(DayCurveTest, IrradiationIsClippedPowerIsNot) {
  SetWord(5, 20, 1);
  SetWord(5, 42, 1);
  SetWord(5, 24, 2);  // day before yesterday = slot 0
  DayPowerFullScale = 12000;
  SetLinear16(kIrradiation + 5, 1500);
  SetLinear16(kPower + 5, 240);  // 2 x S / 100
  const CanvasTrace t = Draw();
  // 1500 is held at the full scale of 1200, so the point lies at 300 - 252 = 48, the top of the
  // chart.
  EXPECT_EQ(YAt(Curve(t, clYellow, 56, 288), 59 + int(1.611 * 5)), 48);
  // 240 is twice the full scale, 504 pixels above the axis, which gives a negative y outside the
  // picture.
  EXPECT_EQ(YAt(Curve(t, clLime, 56, 288), 58 + int(1.611 * 5)), -204);
}

TEST_F(DayCurveTest, DateLabelsOfThePastDays) {
  struct Case {
    std::uint32_t day, month, year;
    const char* today;
    const char* yesterday;
    const char* before;
  };
  // The cases around 1 March cover leap years, including 2000, and a common year. In the January
  // cases the year has to step back as well, for one or both of the past days.
  const Case cases[] = {
      {1, 3, 112, " 1.3.2012", " 29.2.2012", " 28.2.2012"},
      {1, 3, 113, " 1.3.2013", " 28.2.2013", " 27.2.2013"},
      {1, 3, 120, " 1.3.2020", " 29.2.2020", " 28.2.2020"},
      {1, 3, 100, " 1.3.2000", " 29.2.2000", " 28.2.2000"},
      {1, 1, 112, " 1.1.2012", " 31.12.2011", " 30.12.2011"},
      {2, 1, 112, " 2.1.2012", " 1.1.2012", " 31.12.2011"},
      {2, 5, 112, " 2.5.2012", " 1.5.2012", " 30.4.2012"},
      {1, 8, 112, " 1.8.2012", " 31.7.2012", " 30.7.2012"},
      {16, 12, 126, " 16.12.2026", " 15.12.2026", " 14.12.2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.today);
    SetDate(c.day, c.month, c.year);
    const CanvasTrace t = Draw();
    EXPECT_EQ(TextAt(t, 600, 328)->text, c.today);
    EXPECT_EQ(TextAt(t, 368, 328)->text, c.yesterday);
    EXPECT_EQ(TextAt(t, 137, 328)->text, c.before);
  }
}

TEST_F(DayCurveTest, DaysInPreviousMonthOfEveryMonthWord) {
  // Each entry is the length of the month before the month word: 1 gives December's 31, and 3
  // gives 28 because 2013 is no leap year. Words outside 1 to 12 give 30.
  const int expected[] = {30, 31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 30};  // month words 0..13
  SetWord(2, 15, 113);
  for (int month = 0; month <= 13; ++month) {
    SetWord(2, 14, std::uint32_t(month));
    EXPECT_EQ(DaysInPreviousMonth(), expected[month]) << month;
  }
  SetWord(2, 14, 65535);
  EXPECT_EQ(DaysInPreviousMonth(), 30);
}

TEST_F(DayCurveTest, AxisLabelsFollowTheScale) {
  DayPowerFullScale = 12000;
  SetWord(5, 20, 1);
  const CanvasTrace t = Draw();
  // Twelve steps of 21 pixels share the full scale, so at 12000 each is worth 1000: the ninth is
  // at 292 - 189 = 103.
  EXPECT_EQ(TextAt(t, 10, 271)->text, "  1000");
  EXPECT_EQ(TextAt(t, 10, 103)->text, "  9000");
  EXPECT_EQ(TextAt(t, 10, 40)->text, " 12000");
  EXPECT_EQ(TextAt(t, 52, 304)->text, "0");
  EXPECT_EQ(TextAt(t, 747, 304)->text, "24");
  EXPECT_TRUE(HasLine(t, 56, 300, 752, 300));
  EXPECT_TRUE(HasLine(t, 713, 48, 713, 300));  // the last hour line of today's panel
}

TEST_F(DayCurveTest, MissingBitmapStopsThePageAndKeepsThePicture) {
  DrawDayCurve();
  const QImage before = Image1.Bitmap;
  ProgramFolder = "/nonexistent/";
  // A ring position above 2 would be set to 0 by a complete draw. That it still reads 7 afterwards
  // shows that the bitmap is loaded before the plant data is touched.
  SetWord(5, 24, 7);
  EXPECT_THROW(DrawDayCurve(), EPictureError);
  EXPECT_EQ(Image1.Bitmap, before);
  EXPECT_EQ(PlantData.Word(5, 24), 7u);
}

}  // namespace
