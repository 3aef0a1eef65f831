// The performance pages: what they write where, the bars and lines they
// place for given figures, and the yield axis.
#include <gtest/gtest.h>

#include <cmath>

#include "ChartPage.h"
#include "PerformancePages.h"
#include "TestSupport.h"

namespace {

class PerformancePagesTest : public PlantTest {};

PerformancePageData JuneOf2026() {
  PerformancePageData d;
  d.year = 2026;
  d.month = 6;
  d.days = {{1, 5.0, 0.80, 41}, {2, 0.3, std::nullopt, 18}, {30, 6.0, 0.60, std::nullopt}};
  d.monthPerformanceRatio = 0.75;
  d.monthSpecificYield = 11.3;
  d.months = {{6, 11.3, 0.75}, {1, 40.0, std::nullopt}};
  d.yearPerformanceRatio = 0.78;
  d.yearSpecificYield = 51.3;
  d.inverters = {{1, 20.0, 22.0, 2.0, 0.98}, {2, 22.0, 22.5, 0.5, std::nullopt}};
  d.inverterTotal = PerformanceInverterFigures{0, 42.0, 42.5, 1.0, 0.99};
  return d;
}

CanvasTrace TraceOfPage(const PerformancePageData& data, PerformancePage page) {
  return TraceOf([&] { DrawPerformancePage(data, page); });
}

// Rectangles drawn with a lime brush: the bars, as (left, top, bottom).
std::vector<std::array<int, 3>> Bars(const CanvasTrace& trace) {
  std::vector<std::array<int, 3>> bars;
  for (const TraceOp& op : OpsOf(trace, "rect"))
    if (op.brush.Style == bsSolid && op.brush.Color == clLime) bars.push_back({op.x1, op.y1, op.y2});
  return bars;
}

TEST_F(PerformancePagesTest, MonthPageDrawsRatioAndYieldBarsPerDay) {
  const CanvasTrace trace = TraceOfPage(JuneOf2026(), PerformancePage::Month);
  ASSERT_NE(FindText(trace, "Performance Ratio Juni 2026"), nullptr);
  // PR 0.80 of 1.20 over 180 px = 120 px above base 250; yield 5 of the
  // default axis 6 over 180 px = 150 px above base 540. Day 2 has no PR
  // (a dark day): only its yield bar.
  const std::vector<std::array<int, 3>> expected{
      {65, 130, 251}, {65, 390, 541}, {87, 531, 541}, {703, 160, 251}, {703, 360, 541}};
  EXPECT_EQ(Bars(trace), expected);
  // The month's ratio as a red line across the chart at 0.75 (y 250 - 112.5).
  EXPECT_TRUE(HasLine(trace, 60, 137, 744, 137));
  const TraceOp* legend = FindText(trace, "PR des Monats: 75.0 %");
  ASSERT_NE(legend, nullptr);
  EXPECT_EQ(legend->font.Color, clRed);
  // The day's highest module temperature stands in the day's slot.
  ASSERT_NE(TextAt(trace, 64, 272), nullptr);
  EXPECT_EQ(TextAt(trace, 64, 272)->text, "41");
  EXPECT_EQ(TextAt(trace, 86, 272)->text, "18");
  EXPECT_NE(FindText(trace, "Ertrag des Monats: 11.3 kWh/kWp"), nullptr);
  for (const char* footnote : {"PR ohne Temperaturkorrektur", "Modulebene"}) {
    bool found = false;
    for (const std::string& t : TextsOf(trace)) found = found || t.find(footnote) != std::string::npos;
    EXPECT_TRUE(found) << footnote;
  }
}

TEST_F(PerformancePagesTest, TemperatureRowIsLabelledOnlyWhenItHoldsAValue) {
  PerformancePageData data = JuneOf2026();
  EXPECT_NE(FindText(TraceOfPage(data, PerformancePage::Month), "°C max"), nullptr);
  data.days = {{30, 6.0, 0.60, std::nullopt}};  // no module sensor
  EXPECT_EQ(FindText(TraceOfPage(data, PerformancePage::Month), "°C max"), nullptr);
}

TEST_F(PerformancePagesTest, YieldAxisGrowsInReadableSteps) {
  const std::pair<double, double> cases[] = {{0, 6},      {6, 6},     {6.01, 9},  {8.5, 9},
                                             {11, 12},    {17, 18},   {29, 30},   {31, 60},
                                             {1e6, 1.2e6},  {-3, 6}};
  for (const auto& [largest, full] : cases) EXPECT_DOUBLE_EQ(YieldFullScale(largest), full) << largest;
}

TEST_F(PerformancePagesTest, YearPageShowsMonthlyRatiosUnderTheMonthNames) {
  const CanvasTrace trace = TraceOfPage(JuneOf2026(), PerformancePage::Year);
  ASSERT_NE(FindText(trace, "Performance Ratio 2026"), nullptr);
  // June: slot 62 + 5 x 56; 0.75 of 1.20 over 210 px = 131 px above 300.
  const std::vector<std::array<int, 3>> expected{{352, 169, 301}};
  EXPECT_EQ(Bars(trace), expected);
  EXPECT_EQ(TextAt(trace, 354, 365)->text, "75.0");
  EXPECT_EQ(TextAt(trace, 354, 345)->text, "11.3");
  EXPECT_EQ(TextAt(trace, 74, 345)->text, "40.0");  // January: a yield, no ratio
  EXPECT_EQ(TextAt(trace, 74, 365), nullptr);
  EXPECT_NE(FindText(trace, "PR des Jahres: 78.0 %"), nullptr);
  EXPECT_NE(FindText(trace, "Jun"), nullptr);
}

TEST_F(PerformancePagesTest, InverterTableOfADayOrAMonth) {
  PerformancePageData data = JuneOf2026();
  CanvasTrace trace = TraceOfPage(data, PerformancePage::Inverters);
  EXPECT_NE(FindText(trace, "Wechselrichter Juni 2026"), nullptr);
  // Row 1 at y 84, row 2 at 103; columns at 20, 60, 145, 230, 315.
  EXPECT_EQ(TextAt(trace, 20, 84)->text, " 1");
  EXPECT_EQ(TextAt(trace, 60, 84)->text, "   20.00");
  EXPECT_EQ(TextAt(trace, 145, 84)->text, "   22.00");
  EXPECT_EQ(TextAt(trace, 230, 84)->font.Color, clRed);  // it lost 9 % of what it should have made
  EXPECT_EQ(TextAt(trace, 315, 84)->text, " 98.0");
  EXPECT_EQ(TextAt(trace, 230, 103)->font.Color, clBlack);  // 2 %: within the usual spread
  EXPECT_EQ(TextAt(trace, 315, 103), nullptr);  // no availability: an empty cell
  EXPECT_EQ(TextAt(trace, 20, 548)->text, "Summe");
  EXPECT_EQ(TextAt(trace, 315, 548)->text, " 99.0");

  // A large plant's sums keep a space after "Summe": fewer decimals as they grow.
  for (const auto& [kwh, text] : {std::pair{9999.99, " 9999.99"}, {35947.27, " 35947.3"}, {123456.7, "  123457"},
                                   {9876543.2, " 9876543"}}) {
    data.inverterTotal = PerformanceInverterFigures{0, kwh, kwh, 0.0, 0.99};
    const CanvasTrace sums = TraceOfPage(data, PerformancePage::Inverters);
    EXPECT_EQ(TextAt(sums, 60, 548)->text, text) << kwh;
    EXPECT_EQ(TextAt(sums, 145, 548)->text, text) << kwh;
  }

  data.inverterDay = 15;
  data.inverters.clear();
  for (int k = 1; k <= 48; ++k) data.inverters.push_back({k, double(k), double(k), 0.0, 1.0});
  trace = TraceOfPage(data, PerformancePage::Inverters);
  EXPECT_NE(FindText(trace, "Wechselrichter 15.06.2026"), nullptr);
  // Inverters 25..48 in the right block.
  EXPECT_EQ(TextAt(trace, 20, 84 + 23 * 19)->text, "24");
  EXPECT_EQ(TextAt(trace, 400, 84)->text, "25");
  EXPECT_EQ(TextAt(trace, 400, 84 + 23 * 19)->text, "48");
}

TEST_F(PerformancePagesTest, DegradationLineOrNotYetDeterminable) {
  PerformancePageData data;
  data.degradation.history = {{2024, 1, 0.80}, {2024, 2, 0.82}, {2024, 4, 0.79}, {2026, 1, 0.78}};
  CanvasTrace trace = TraceOfPage(data, PerformancePage::Degradation);
  EXPECT_NE(FindText(trace, "Degradation: noch nicht bestimmbar"), nullptr);
  // 24 months over 682 px. January and February are joined; March is
  // missing, so no line reaches April.
  // The axis spans 76 to 88 %, 300 px: PR 0.80 and 0.82 are 100 and 150 px up.
  const int x1 = 62, x2 = 62 + 28, x4 = 62 + 85;
  EXPECT_TRUE(HasLine(trace, x1, 400 - 100, x2, 400 - 150));
  EXPECT_EQ(TextAt(trace, 27, 400 - 6)->text, PaddedNumber(76, 10));
  EXPECT_EQ(TextAt(trace, 27, 100 - 6)->text, PaddedNumber(88, 10));
  for (const TraceOp& op : OpsOf(trace, "lineto")) EXPECT_FALSE(op.x == x4 && op.pen.Color == clBlue);
  EXPECT_NE(TextAt(trace, 62 - 12, 406), nullptr);
  EXPECT_EQ(TextAt(trace, 62 - 12, 406)->text, "2024");
  EXPECT_EQ(TextAt(trace, 744 - 12, 406)->text, "2026");

  data.degradation.determinable = true;
  data.degradation.ratePct = -5.0;
  data.degradation.lowPct = -0.71;
  data.degradation.highPct = -0.33;
  data.degradation.pairs = 412;
  data.degradation.firstDate = "2025-01-01";
  data.degradation.lastDate = "2026-01-31";
  data.degradation.referencePerformanceRatio = 0.60;
  trace = TraceOfPage(data, PerformancePage::Degradation);
  EXPECT_NE(FindText(trace, "Degradation: -5.00 % pro Jahr"), nullptr);
  EXPECT_NE(FindText(trace, "68 %-Intervall: -0.71 bis -0.33 % pro Jahr"), nullptr);
  EXPECT_NE(FindText(trace, "aus 412 Tagespaaren im Jahresabstand, 2025-01-01 bis 2026-01-31"), nullptr);
  // The trend falls 5 % of 0.60 a year, 0.0025 a month, through the months:
  // their levels less the slope are 0.80, 0.8225, 0.7975 and 0.84, of median
  // 0.81125; two years on 0.75125. The axis from 72 %, 2 % a step, holds it.
  EXPECT_TRUE(HasLine(trace, 62, 400 - 228, 744, 400 - 78));
  EXPECT_EQ(TextAt(trace, 27, 400 - 6)->text, PaddedNumber(72, 10));
}

TEST(DegradationAxisTest, SpansTheRatiosInWholeSteps) {
  const double nan = std::nan("");
  const struct {
    std::vector<double> ratios;
    DegradationAxis axis;
  } cases[] = {
      {{}, {0.0, 0.2}},
      {{0.78, 0.76}, {0.74, 0.01}},  // a line from 78 to 76 %: 74 to 80 %
      {{nan, 0.78, 0.76}, {0.74, 0.01}},
      {{0.80, 0.82, 0.79, 0.78}, {0.76, 0.02}},
      {{0.5, 0.9}, {0.4, 0.1}},
      {{0.05, 1.1}, {0.0, 0.2}},
      {{1.5, 1.6}, {1.14, 0.01}},  // beyond any sense: the top of the usual scale
  };
  for (const auto& c : cases) {
    const DegradationAxis axis = DegradationAxisOf(c.ratios);
    EXPECT_NEAR(axis.bottom, c.axis.bottom, 1e-12) << c.ratios.size();
    EXPECT_NEAR(axis.step, c.axis.step, 1e-12) << c.ratios.size();
  }
}

TEST_F(PerformancePagesTest, BarsAreDrawnInTheChartColours) {
  const QImage month = DrawPerformancePage(JuneOf2026(), PerformancePage::Month);
  ASSERT_EQ(month.size(), QSize(792, 632));
  EXPECT_EQ(month.pixel(70, 200) & 0xFFFFFF, Rgb(clLime));      // inside day 1's ratio bar
  EXPECT_EQ(month.pixel(65, 200) & 0xFFFFFF, Rgb(clDarkGreen)); // its edge
  EXPECT_EQ(month.pixel(300, 137) & 0xFFFFFF, Rgb(clRed));      // the month's ratio
}

}  // namespace

// A plant without a sensor: the same pictures, named for the clear sky.
TEST_F(PerformancePagesTest, ClearSkyPagesNameTheirRatio) {
  PerformancePageData data = JuneOf2026();
  data.clearSky = true;
  data.monthClearDays = 2;
  data.yearClearDays = 1;
  data.degradation.determinable = true;
  data.degradation.pairs = 14;
  data.degradation.firstDate = "2024-01-03";
  data.degradation.lastDate = "2026-06-30";
  const struct {
    PerformancePage page;
    const char* text;
  } cases[] = {
      {PerformancePage::Month, "Ertrag gegenüber klarem Himmel Juni 2026"},
      {PerformancePage::Month, "klare Tage, Median: 75.0 %, 2 klare Tage"},
      {PerformancePage::Year, "Ertrag gegenüber klarem Himmel 2026"},
      {PerformancePage::Year, "klare Tage, Median: 78.0 %, 1 klarer Tag"},
      {PerformancePage::Degradation, "aus 14 Monatspaaren klarer Tage im Jahresabstand, 2024-01-03 bis 2026-06-30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const CanvasTrace trace = TraceOfPage(data, c.page);
    EXPECT_NE(FindText(trace, c.text), nullptr);
    for (const std::string& t : TextsOf(trace)) EXPECT_EQ(t.find("PR"), std::string::npos) << t;
  }
}
