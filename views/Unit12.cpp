/*
 * Draws the current year's months as twelve 3-D bars on an axis labelled in tenths of
 * MonthEnergyFullScale. Frame and labels go down first, then one bar for each value of
 * CurrentYearMonthEnergy, and the stamps and captions last, with a clear brush so that their text
 * does not blank out what lies behind it.
 */
#include "Unit12.h"

#include <array>

#include "Bar3D.h"
#include "ChartFrame.h"
#include "ChartPage.h"
#include "ChartScales.h"
#include "CurrentYear.h"
#include "EnergyFrame.h"
#include "ViewImages.h"

namespace {
// The month axis runs to x 675, without a right border.
constexpr int kAxisRight = 675;
constexpr std::array<int, 12> kMonthTickX = Steps<12>(125, 50);
constexpr int kLabelX = 27;
constexpr std::array<int, 11> kLabelY{243, 227, 208, 190, 173, 156, 138, 120, 103, 85, 68};
// Bars, names and ticks share the 50 px step, so each month keeps the same offsets; change the
// step in all three tables.
constexpr std::array<int, 12> kBarX = Steps<12>(87, 50);
constexpr std::array<int, 12> kMonthNameX = Steps<12>(90, 50);
constexpr int kMonthNameY = 258;
constexpr int kStampsY = 300;
constexpr int kYearX = 370, kYearY = 285, kYearHeight = 18;
constexpr int kTitleX = 290, kTitleY = 15, kTitleHeight = 24;
constexpr int kUnitX = 28, kUnitY = 40, kUnitHeight = 18;
}  // namespace

void DrawMonthlyEnergy() {
  ChartPageSetup(Image12, kBitmapCharts);
  TCanvas& canvas = Image12.Canvas;

  DrawEnergyFrame(canvas, kAxisRight, std::nullopt, kMonthTickX);
  DrawAxisLabels(canvas, kLabelX, kLabelY, TenthStepLabels(MonthEnergyFullScale));

  const std::array<std::int32_t, 12> months = CurrentYearMonthEnergy();
  for (std::size_t m = 0; m < months.size(); ++m) DrawBar3D(canvas, kBarX[m], months[m], Bar3DVariant::MonthlyEnergy);

  canvas.Brush.Style = bsClear;
  canvas.Font.Height = 14;
  DrawTimeAndDateStamps(canvas, kStampsY);
  // The year word counts from 1900, so 124 prints 2024.
  DrawCaption(canvas, kYearX, kYearY, kYearHeight, FormatScratch("%d", int(LoggerYearWord() + 1900)));
  DrawMonthNames(canvas, kMonthNameY, kMonthNameX);
  DrawCaption(canvas, kTitleX, kTitleY, kTitleHeight, "kWh-Monatsdaten");
  DrawCaption(canvas, kUnitX, kUnitY, kUnitHeight, "kWh");
}
