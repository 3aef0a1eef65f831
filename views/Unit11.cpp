/*
 * Draws the last hour of each ticked counter as a line through twenty points, oldest at the left,
 * all on one shared power axis. DrawMinuteCourse shows the counter boxes and draws the frame, then
 * calls ComputeMinuteScale, which has to run before DrawAxisLabels and DrawCurve because both read
 * its result from the shared MinuteScale. The curves come after the grid and the labels, and the
 * stamps and titles go on last.
 */
#include "Unit11.h"

#include <algorithm>

#include "ChartFrame.h"
#include "ChartPage.h"
#include "CounterControls.h"
#include "PlantData.h"
#include "PlantTables.h"
#include "ViewImages.h"

namespace {
constexpr int kSlots = PlantLayout::kMinuteSlots;  // three-minute slots per hour
constexpr int kRingWords = kCounters * kSlots;

// Plot area and grid.
constexpr int kPlotLeft = 56;
constexpr int kPlotRight = 717;
constexpr int kLineEnd = 718;       // horizontal lines reach one pixel further
constexpr int kPlotTop = 50;
constexpr int kPlotBottom = 300;
constexpr int kGridStep = 25;
constexpr int kGridLines = 10;
constexpr int kCurveHeight = 252;   // a sample of M would stand this high

// x of point j: 34.79 pixels apart, truncated.
constexpr std::array<int, kSlots> MakePointX() {
  // The last point is 56 + int(34.79 x 19) = 717, exactly kPlotRight, so pitch, slot count and
  // right border have to change together.
  std::array<int, kSlots> x{};
  for (int j = 0; j < kSlots; ++j) x[std::size_t(j)] = kPlotLeft + int(34.79 * j);
  return x;
}
constexpr std::array<int, kSlots> kPointX = MakePointX();

// Labels and texts.
constexpr int kPowerLabelX = 10;
constexpr int kZeroLabelY = 292;
constexpr int kPowerLabelBaseY = 293;  // label k at 293 - 25 k
constexpr int kMinuteLabelDx = -4;
constexpr int kMinuteLabelY = 304;
constexpr int kStampY = 375;
constexpr int kSecondTimeX = 706, kSecondTimeY = 320;
constexpr int kTitleX = 225, kTitleY = 12, kTitleHeight = 24;
constexpr int kAxisTitleX = 360, kAxisTitleY = 337, kAxisTitleHeight = 20;
constexpr int kUnitX = 10, kUnitY = 14, kUnitHeight = 18;

void DrawGridAndFrame(TCanvas& c) {
  c.Pen.Color = clGray;
  c.Pen.Style = psDot;
  for (int k = 1; k <= kGridLines; ++k) {
    const int y = kPlotBottom - kGridStep * k;
    Line(c, kPlotLeft, y, kLineEnd, y);
  }
  for (const int x : kPointX) Line(c, x, kPlotTop, x, kPlotBottom);

  // The solid frame covers the dotted grid lines that lie on its edges, and it leaves the pen
  // solid for the curves.
  c.Pen.Color = clBlack;
  c.Pen.Style = psSolid;
  c.Pen.Width = 1;
  Line(c, kPlotLeft, kPlotTop, kLineEnd, kPlotTop);
  Line(c, kPlotLeft, kPlotBottom, kLineEnd, kPlotBottom);
  Line(c, kPlotLeft, kPlotTop, kPlotLeft, kPlotBottom);
  Line(c, kPlotRight, kPlotTop, kPlotRight, kPlotBottom);
}

void DrawAxisLabels(TCanvas& c) {
  c.Font.Color = clRed;
  // MinuteScale is in 0.1 kW and the labels are in W, so a tenth of the axis is MinuteScale x 10:
  // at 1200 the labels run from 12000 to 120000.
  for (int k = 1; k <= kGridLines; ++k)
    c.TextOut(kPowerLabelX, kPowerLabelBaseY - kGridStep * k,
              PaddedNumber(std::int32_t(MinuteScale * 10 * std::uint32_t(k)), 1000));
  c.Font.Color = clBlack;
  for (int j = 0; j < kSlots; ++j)
    c.TextOut(kPointX[std::size_t(j)] + kMinuteLabelDx, kMinuteLabelY, FormatScratch("-%d", 57 - 3 * j));
}

// Oldest slot first: the one after the current minute's slot.
void DrawCurve(TCanvas& c, int counter) {
  c.Pen.Color = CounterColor(counter);
  // At minute 37 the current slot is 12, so drawing starts at 13 and wraps round to end on 12. At
  // minute 59 the modulo turns 20 into slot 0.
  int slot = int((LoggerMinute() / 3 + 1) % kSlots);
  for (int j = 0; j < kSlots; ++j) {
    // The scale lies above the largest ring sample, so a curve stays under the full 252 px: 300 on
    // a scale of 400 rises 189 px.
    const std::uint32_t h = CounterMinutePower(PlantData, counter, slot) * kCurveHeight / MinuteScale;
    const int x = kPointX[std::size_t(j)], y = kPlotBottom - int(h);
    if (j == 0)
      c.MoveTo(x, y);
    else
      c.LineTo(x, y);
    slot = (slot + 1) % kSlots;
  }
}
}  // namespace

void ComputeMinuteScale() {
  std::uint32_t max = 0;
  for (int i = 0; i < kRingWords; ++i) max = std::max<std::uint32_t>(max, PlantData.Linear16B(i));
  // The floor of 10 keeps the scale from becoming 0 on an empty ring, since DrawCurve divides by
  // it.
  if (max < 10) {
    MinuteScale = 10;
    return;
  }
  // Looks for the power of ten that leaves a single leading digit, then goes one digit up: 347
  // gives 34 at b = 10 and 3 at b = 100, so the scale is 400. A maximum of exactly 400 gives 500.
  for (std::uint32_t b = 10; b <= 100000; b *= 10) {
    const std::uint32_t q = max / b;
    if (q < 10) {
      MinuteScale = (q + 1) * b;
      return;
    }
  }
}

void DrawMinuteCourse() {
  const int configured = ConfiguredCounters();
  for (int k = 1; k <= configured; ++k) Controls().ShowCounterBox(k);

  ChartPageSetup(Image11, kBitmapCharts);
  TCanvas& c = Image11.Canvas;
  c.Pen.Color = clBlack;
  c.Pen.Width = 1;

  c.Font.Color = clRed;
  c.TextOut(kPowerLabelX, kZeroLabelY, FormatScratch("     %d", 0));
  Line(c, kPlotLeft, kPlotBottom, kLineEnd, kPlotBottom);
  DrawGridAndFrame(c);

  ComputeMinuteScale();
  DrawAxisLabels(c);

  c.Pen.Width = 2;
  c.Brush.Style = bsClear;
  // Goes over all 48 counters, not just the configured ones, so the tick decides among the enabled
  // boxes. Where curves cross, the higher counter lies on top.
  for (int k = 1; k <= kCounters; ++k)
    if (CounterBoxEnabled(k) && Controls().CounterTicked(k)) DrawCurve(c, k);

  c.Font.Height = 14;
  c.Brush.Style = bsClear;
  c.Font.Color = clBlack;
  c.TextOut(8, kStampY, FormatTimeStamp());
  c.TextOut(kSecondTimeX, kSecondTimeY, FormatTimeStamp());  // under the end of the minute axis
  c.TextOut(50, kStampY, FormatDateStamp());

  c.Font.Height = kTitleHeight;
  c.TextOut(kTitleX, kTitleY, "Minutenverlauf der Einzelleistungen");
  c.Font.Height = kAxisTitleHeight;
  c.TextOut(kAxisTitleX, kAxisTitleY, "Minuten");
  c.Font.Color = clRed;
  c.Font.Height = kUnitHeight;
  c.TextOut(kUnitX, kUnitY, "[W]");
}
