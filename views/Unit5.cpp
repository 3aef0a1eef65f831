/*
 * Draws the plant's yield per rated power as two charts side by side, a bar for each month at the
 * left and a single bar for their sum at the right. Each chart is described by a YieldChart, from
 * which DrawFrame and DrawAxisLabels work, while baseline, top and grid heights are common to
 * both. MonthlyYields turns the month energies into yields, and DrawPlantYield cuts them to whole
 * numbers for the bars but sums them uncut.
 */
#include "Unit5.h"

#include <array>
#include <span>

#include "Bar3D.h"
#include "ChartFrame.h"
#include "ChartPage.h"
#include "ChartScales.h"
#include "CurrentYear.h"
#include "ViewImages.h"

namespace {
// Both charts share the baseline 282, the top 65 and the twelve grid lines.
constexpr int kBaseline = 282, kAxisTop = 65;
constexpr std::array<int, 12> kGridY{282, 262, 243, 223, 203, 184, 164, 144, 125, 105, 85, 65};

constexpr std::array<int, 12> kMonthLabelY{276, 256, 237, 217, 197, 178, 158, 138, 119, 99, 79, 59};
constexpr std::array<std::int32_t, 12> kMonthLabels{0, 15, 30, 45, 60, 75, 90, 105, 120, 135, 150, 165};
// Thirteen labels about 18 px apart, while the twelve shared grid lines are about 20 px apart, so
// the year chart needs label positions of its own.
constexpr std::array<int, 13> kYearLabelY{275, 257, 239, 221, 203, 185, 167, 149, 132, 114, 96, 78, 59};
constexpr std::array<std::int32_t, 13> kYearLabels{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};

// The spans only refer to the label arrays, which must outlive the chart. labelY[i] places
// labels[i], so both need the same length.
struct YieldChart {
  int left, right;          // axis and right border
  int tickLeft, tickRight;  // ticks at each grid y
  int labelX;
  std::span<const int> labelY;
  std::span<const std::int32_t> labels;  // kWh/kWp
};
constexpr YieldChart kMonthChart{70, 580, 65, 75, 34, kMonthLabelY, kMonthLabels};
constexpr YieldChart kYearChart{680, 760, 675, 685, 645, kYearLabelY, kYearLabels};

// DrawMonthNames takes these positions too, so the names move with the bars.
constexpr std::array<int, 12> kMonthBarX = Steps<12>(104, 39);
constexpr int kYearBarX = 704;
// Yields of 5 kWh/kWp or less get no bar.
constexpr int kSmallestBar = 5;
constexpr int kStampsY = 360;
constexpr int kMonthNameY = 287;
constexpr int kYearX = 315, kYearY = 345, kYearHeight = 18;
constexpr int kTitleX = 245, kTitleY = 18, kTitleHeight = 24;
constexpr int kCaptionHeight = 22;
constexpr int kMonthsX = 305, kMonthsY = 324, kYearCaptionX = 690, kYearCaptionY = 321;
constexpr int kUnitHeight = 16, kUnitY = 35;
constexpr std::array<int, 2> kUnitX{25, 630};

void DrawFrame(TCanvas& canvas, const YieldChart& chart) {
  canvas.Pen.Color = clGray;
  canvas.Pen.Style = psDot;
  HorizontalLines(canvas, chart.left, chart.right, kGridY);
  canvas.Pen.Color = clBlack;
  canvas.Pen.Style = psSolid;
  canvas.Pen.Width = 2;
  Line(canvas, chart.left, kBaseline, chart.right, kBaseline);
  Line(canvas, chart.left, kBaseline, chart.left, kAxisTop);
  // Width 1 is for the border and ticks here, but also for the next call: its dotted grid would
  // come out solid at width 2.
  canvas.Pen.Width = 1;
  Line(canvas, chart.right, kBaseline, chart.right, kAxisTop);
  HorizontalLines(canvas, chart.tickLeft, chart.tickRight, kGridY);
}

// Yields of months 1..12 (index m - 1) of the current year in kWh/kWp, the
// logger's month with today's energy.
std::array<float, 12> MonthlyYields() {
  const std::array<std::int32_t, 12> energy = CurrentYearMonthEnergy();
  std::array<float, 12> yields{};
  // The factor 100 treats RatedPowerScale as hundredths of a kWp: 850 kWh at a scale of 1000 (10
  // kWp) is 85 kWh/kWp. Dividing as double keeps the fraction for the yearly sum.
  for (std::size_t m = 0; m < energy.size(); ++m) yields[m] = float(energy[m] / double(RatedPowerScale) * 100.0);
  return yields;
}
}  // namespace

void DrawPlantYield() {
  LoadPageBackground(Image5, kBitmapCharts);
  TCanvas& canvas = Image5.Canvas;
  canvas.Font.Color = clBlack;
  canvas.Font.Height = 14;
  canvas.Brush.Style = bsClear;
  canvas.Font.Name = "Arial";

  DrawFrame(canvas, kMonthChart);
  DrawFrame(canvas, kYearChart);
  DrawAxisLabels(canvas, kMonthChart.labelX, kMonthChart.labelY, kMonthChart.labels);
  DrawAxisLabels(canvas, kYearChart.labelX, kYearChart.labelY, kYearChart.labels);

  const std::array<float, 12> yields = MonthlyYields();
  float sum = 0.0f;
  for (std::size_t m = 0; m < yields.size(); ++m) {
    const int v = int(yields[m]);  // toward zero
    // The comparison uses the truncated value, so 5.9 counts as 5 and gets no bar; bars begin at
    // 6.
    if (v > kSmallestBar) DrawBar3D(canvas, kMonthBarX[m], v, Bar3DVariant::MonthlyYield);
    // Adds the uncut yield, including months without a bar: twelve months of 5.9 show no month
    // bars but a year bar of 70.
    sum += yields[m];
  }
  const int yearYield = int(sum);
  if (yearYield > kSmallestBar) DrawBar3D(canvas, kYearBarX, yearYield, Bar3DVariant::YearlyYield);

  // Height and brush are set again so that the stamps do not depend on what the labels and bars
  // left on the canvas.
  canvas.Font.Height = 14;
  canvas.Brush.Style = bsClear;
  DrawTimeAndDateStamps(canvas, kStampsY);
  DrawMonthNames(canvas, kMonthNameY, kMonthBarX);
  DrawCaption(canvas, kYearX, kYearY, kYearHeight, FormatScratch("%d", int(LoggerYearWord() + 1900)));
  DrawCaption(canvas, kTitleX, kTitleY, kTitleHeight, "Ertrag der Anlage");
  DrawCaption(canvas, kMonthsX, kMonthsY, kCaptionHeight, "Monate");
  DrawCaption(canvas, kYearCaptionX, kYearCaptionY, kCaptionHeight, "Jahr");
  for (const int x : kUnitX) DrawCaption(canvas, x, kUnitY, kUnitHeight, "kWh/kWp");
}
