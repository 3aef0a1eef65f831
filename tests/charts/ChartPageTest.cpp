// Shared page conventions: padded labels, stamps, chart scales and the 3-D bar.
#include <gtest/gtest.h>

#include "Bar3D.h"
#include "ChartPage.h"
#include "ChartScales.h"
#include "TestSupport.h"

namespace {

class ChartPageTest : public PlantTest {};

TEST_F(ChartPageTest, PaddedNumbersEndInOneColumn) {
  struct Case {
    std::int32_t value, magnitude;
    const char* text;
  };
  // Three blanks go in front, one fewer for each of magnitude, 10 x magnitude and 100 x magnitude
  // that the value reaches. With 10: 9 gets three blanks, 10 two, 999 one and 1000 none. A
  // negative value counts as small, so -5 gets three blanks and its sign makes the text one
  // character wider.
  const Case cases[] = {
      {0, 10, "   0"},       {9, 10, "   9"},        {10, 10, "  10"},      {999, 10, " 999"},
      {1000, 10, "1000"},    {-5, 10, "   -5"},      {999, 1000, "   999"}, {1000, 1000, "  1000"},
      {99999, 1000, " 99999"}, {100000, 1000, "100000"},
  };
  for (const Case& c : cases) EXPECT_EQ(PaddedNumber(c.value, c.magnitude), c.text) << c.value;
}

TEST_F(ChartPageTest, TimeAndDateStamps) {
  struct Case {
    std::uint32_t hour, minute, day, month, year;
    const char* time;
    const char* date;
  };
  // Hour, minute, day and month have at least two digits. From 100 on the year shows its last two
  // digits with their zero, so 109 gives 09 and 100 gives 00; a smaller year is printed as it is,
  // so 7 stays 7.
  const Case cases[] = {
      {0, 0, 0, 0, 0, "00:00", "00/00/0"},
      {9, 5, 5, 3, 109, "09:05", "05/03/09"},
      {14, 35, 16, 12, 126, "14:35", "16/12/26"},
      {10, 7, 5, 11, 111, "10:07", "05/11/11"},
      {7, 40, 25, 3, 99, "07:40", "25/03/99"},
      {23, 59, 5, 3, 7, "23:59", "05/03/7"},
      {12, 0, 31, 12, 100, "12:00", "31/12/00"},
  };
  for (const Case& c : cases) {
    SetWord(2, 16, c.hour);
    SetWord(2, 17, c.minute);
    SetWord(2, 13, c.day);
    SetWord(2, 14, c.month);
    SetWord(2, 15, c.year);
    EXPECT_EQ(FormatTimeStamp(), c.time);
    EXPECT_EQ(FormatDateStamp(), c.date);
    // Has to follow FormatDateStamp, since the scratch text is compared with the date and not with
    // the time.
    EXPECT_EQ(ScratchText, c.date);  // the stamp is left in the scratch text
  }
}

TEST_F(ChartPageTest, ChartScalesFollowTheRatedPower) {
  struct Case {
    std::uint32_t w;
    std::uint32_t day, month, year, dayEnergy;
    float rated;
  };
  // The rated scale is ten times the word, 55 giving 550. The word 0 is a case of its own and
  // gives 5, so no scale becomes zero.
  const Case cases[] = {
      {0, 120, 1000, 1000, 40, 5.0f},
      {11, 2400, 1000, 2000, 40, 110.0f},  // DayPowerStep exactly 100 moves up to 200
      {55, 7200, 1000, 7000, 80, 550.0f},
      {100, 12000, 2000, 12000, 120, 1000.0f},
      {999, 120000, 17000, 115000, 800, 9990.0f},
      {40000, 4440000, 681000, 4601000, 32040, 400000.0f},  // beyond 32-bit products
      {65535, 7320000, 1115000, 7537000, 52440, 655350.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    SetWord(5, 38, c.w);
    // The start year is 2000 plus this word: 9 gives the 2009 expected below.
    SetWord(5, 36, 9);
    DeriveChartScales();
    EXPECT_EQ(DayPowerFullScale, c.day);
    EXPECT_EQ(MonthEnergyFullScale, c.month);
    EXPECT_EQ(YearEnergyFullScale, c.year);
    EXPECT_EQ(DayEnergyFullScale, c.dayEnergy);
    EXPECT_EQ(RatedPowerScale, c.rated);
    EXPECT_EQ(RecordingStartYear, 2009);
  }
}

// These are the values in force before DeriveChartScales has run. Other tests change the same
// globals, so they have to be back at their starting values when this one begins.
TEST_F(ChartPageTest, StartUpScales) {
  EXPECT_EQ(DayPowerFullScale, 10u);
  EXPECT_EQ(MonthEnergyFullScale, 100u);
  EXPECT_EQ(YearEnergyFullScale, 1000u);
  EXPECT_EQ(DayEnergyFullScale, 10u);
  EXPECT_EQ(RatedPowerScale, 2.0f);
  EXPECT_EQ(RecordingStartYear, 2000);
}

TEST_F(ChartPageTest, TodayEnergySumsAllFortyEightCounters) {
  // The counters lie in three runs: 1 to 27 in words 41 to 67 and 28 to 40 in words 87 to 99 of
  // index 3, then 41 to 48 in words 0 to 7 of index 4. The test sets both ends of each run.
  SetWord(3, 41, 100);   // counter 1
  SetWord(3, 67, 20);    // counter 27
  SetWord(3, 87, 3);     // counter 28
  SetWord(3, 99, 4000);  // counter 40
  SetWord(4, 0, 50000);  // counter 41
  SetWord(4, 7, 6);      // counter 48
  // This word and the next one lie just behind a run, so a loop going one too far would add 999 to
  // the sum.
  SetWord(3, 68, 999);   // not an energy word
  SetWord(4, 8, 999);
  EXPECT_EQ(TodayEnergy(), 100 + 20 + 3 + 4000 + 50000 + 6);
}

TEST_F(ChartPageTest, TodayDayOfYearNeedsAMonthWord) {
  SetWord(2, 13, 1);
  SetWord(2, 14, 3);
  // 61 is 31 + 29 + 1: February counts 29 days although no year is set here.
  EXPECT_EQ(TodayDayOfYear(), 61);
  // Months outside 1 to 12 give no day at all, checked just above and just below the range.
  SetWord(2, 14, 13);
  EXPECT_EQ(TodayDayOfYear(), std::nullopt);
  SetWord(2, 14, 0);
  EXPECT_EQ(TodayDayOfYear(), std::nullopt);
}

// Gives each test a white page large enough for whole bars, so a pixel that no fill has reached
// can be recognised by its colour.
class Bar3DTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    image.Bitmap = QImage(792, 632, QImage::Format_RGB32);
    image.Bitmap.fill(Qt::white);
    image.Canvas.Reset();
  }
  TImage image;
};

TEST_F(Bar3DTest, CornerPointsAndLabelOfEachVariant) {
  MonthEnergyFullScale = 2000;
  YearEnergyFullScale = 12000;
  struct Case {
    Bar3DVariant variant;
    std::int64_t value;
    int baseline, height, labelX, labelY;
  };
  // The energy bars are measured against the full scales set above: 1000 of 2000 and 6000 of 12000
  // are both one half and give the same height, 88.
  const Case cases[] = {
      {Bar3DVariant::MonthlyEnergy, 1000, 251, 88, 95, 274},
      {Bar3DVariant::YearlyEnergy, 6000, 251, 88, 90, 274},
      {Bar3DVariant::MonthlyYield, 150, 282, 194, 90, 305},
      {Bar3DVariant::YearlyYield, 1020, 282, 181, 90, 301},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.variant));
    const int x = 100, b = c.baseline, h = c.height;
    const CanvasTrace trace = TraceOf([&] { DrawBar3D(image.Canvas, x, c.value, c.variant); });
    // The yellow outline visits P0 P1 P2 P3 P0 P3 P4 P5 P2 P5 P6 P1.
    const std::vector<std::pair<int, int>> outline{{x + 23, b},         {x + 23, b - h},     {x, b - h},
                                                   {x, b},              {x, b - h},          {x + 5, b - h - 5},
                                                   {x + 28, b - h - 5}, {x + 23, b - h},     {x + 28, b - h - 5},
                                                   {x + 28, b - 5},     {x + 23, b}};
    // Only the ends of yellow lines are collected. The starting point P0 is reached by a move, so
    // the twelve points visited give eleven entries.
    std::vector<std::pair<int, int>> yellow;
    for (const TraceOp& o : OpsOf(trace, "lineto"))
      if (o.pen.Color == clYellow) yellow.emplace_back(o.x, o.y);
    EXPECT_EQ(yellow, outline);
    const auto fills = OpsOf(trace, "floodfill");
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].brush.Color, clLime);
    EXPECT_EQ(fills[1].brush.Color, clDarkGreen);
    // The top face is filled from one row above the upper edge of the front face; a start on the
    // edge itself would meet the border colour and fill nothing.
    EXPECT_EQ(fills[1].y, b - h - 1);
    const TraceOp* label = TextAt(trace, c.labelX, c.labelY);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "   " + std::to_string(c.value));
    // Fills land in their faces: front lime, top and side dark green.
    EXPECT_EQ(PixelRgb(image, x + 10, b - h / 2), Rgb(clLime));
    EXPECT_EQ(PixelRgb(image, x + 14, b - h - 3), Rgb(clDarkGreen));
    EXPECT_EQ(PixelRgb(image, x + 25, b - h / 2), Rgb(clDarkGreen));
    EXPECT_EQ(PixelRgb(image, x + 40, b - h / 2), 0xFFFFFFu);
    // All cases draw at the same x. Yellow lines left from the previous bar would bound the next
    // bar's fills in the wrong places.
    image.Bitmap.fill(Qt::white);
  }
}

TEST_F(Bar3DTest, LeftEdgeOfTheFrontFaceIsLimeOnlyInYearlyBars) {
  // Half of the full scale gives a height of 88, so the front face runs from row 163 to 251 and
  // row 200 lies well within its left edge.
  YearEnergyFullScale = 1000;
  DrawBar3D(image.Canvas, 100, 500, Bar3DVariant::YearlyEnergy);
  EXPECT_EQ(PixelRgb(image, 100, 200), Rgb(clLime));
  DrawBar3D(image.Canvas, 300, 500, Bar3DVariant::MonthlyEnergy);
  EXPECT_EQ(PixelRgb(image, 300, 200), Rgb(clDarkGreen));
}

TEST_F(Bar3DTest, ZeroBarKeepsItsTopFaceAndLabel) {
  // With height 0 the front face shrinks to a line, while the top face still spans rows 246 to
  // 251. Row 248 is therefore green and row 240 untouched.
  const CanvasTrace trace = TraceOf([&] { DrawBar3D(image.Canvas, 100, 0, Bar3DVariant::MonthlyEnergy); });
  EXPECT_EQ(TextAt(trace, 95, 274)->text, "   0");
  EXPECT_EQ(PixelRgb(image, 114, 248), Rgb(clDarkGreen));  // inside the top face
  EXPECT_EQ(PixelRgb(image, 114, 240), 0xFFFFFFu);
}

TEST_F(Bar3DTest, BarTallerThanThePictureDoesNotFloodThePage) {
  // The value is 600 times the full scale, so the bar's upper edge lies far above the picture. The
  // side lines must still reach row 0, or the front fill would run out over the page.
  MonthEnergyFullScale = 100;
  DrawBar3D(image.Canvas, 100, 60000, Bar3DVariant::MonthlyEnergy);
  EXPECT_EQ(PixelRgb(image, 110, 5), Rgb(clLime));        // front face up to the edge
  EXPECT_EQ(PixelRgb(image, 200, 5), 0xFFFFFFu);           // the page around stays
  EXPECT_EQ(PixelRgb(image, 50, 300), 0xFFFFFFu);
}

}  // namespace
