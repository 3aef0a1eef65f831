#include "Unit8.h"

#include <algorithm>
#include <cstdint>

#include "ChartFrame.h"
#include "ChartPage.h"
#include "CounterControls.h"
#include "PlantTables.h"
#include "ViewImages.h"

namespace {
// What the three views differ in.
struct BarView {
  std::uint32_t (*raw)(int k);  // the counter's word, in its own unit
  std::uint32_t peakDivisor;    // raw -> whole kW or kWh for the peak
  std::uint32_t valueDivisor;   // raw -> bar value v
  std::uint32_t scaleFactor;    // bar length = v x 600 / (scale x factor)
  const char* valueFormat;
  double valueFactor;           // v -> shown value
  const char* title;
  int titleX;
  const char* caption;
  const char* unit;
  int unitX;
};

std::uint32_t YearEnergyOf(int k) {
  return k >= 1 && k <= kCounters ? CounterYearEnergy[std::size_t(k - 1)] : 0;
}

constexpr BarView kPowerView{CounterPower, 10, 1, 10, "%3.1f", 0.1,
                             "Aktuelle Tageseinzelleistung", 240, "Wechselrichter", "kW", 650};
// The caption of this view is spelled "Wechslerichter".
constexpr BarView kDayEnergyView{CounterDayEnergy, 100, 10, 10, "%3.1f", 0.1,
                                 "Aktueller Tageseinzelertrag", 250, "Wechslerichter", "kWh", 645};
constexpr BarView kYearEnergyView{YearEnergyOf, 100, 100, 1, "%3.0f", 1.0,
                                  "Aktueller Jahreseinzelertrag", 245, "Wechselrichter", "kWh", 645};

// Page geometry.
constexpr int kAxisX = 60;          // value 0
constexpr int kAxisY = 305;
constexpr int kAxisTop = 36;
constexpr int kAxisRight = 660;     // full scale
constexpr int kBarSpan = 600;       // pixels of the full scale
constexpr int kGridStep = 60;
constexpr int kAxisLabelY = 310;
constexpr int kAxisLabelDx = -10;   // labels 1..10 stand left of their line
constexpr int kRowsHeight = 264;    // shared out among the rows of a page
constexpr int kCounterLabelX = 42;
constexpr int kLabelAboveRow = 300; // counter and value labels at 300 - p i
constexpr int kBarAboveRow = 307;   // bars at 307 - p i
constexpr int kValueLabelGap = 5;
constexpr int kCountersPerPage = 24;
constexpr int kTitleY = 5, kTitleHeight = 24;
constexpr int kCaptionX = 0, kCaptionY = 18, kCaptionHeight = 18;
constexpr int kUnitY = 330;
constexpr int kStampY = 330;

void DrawGridAndAxes(TCanvas& c) {
  c.Pen.Color = clBlack;
  c.Pen.Style = psDot;
  c.Pen.Width = 1;
  for (int x = kAxisX + kGridStep; x <= kAxisRight; x += kGridStep) Line(c, x, kAxisY, x, kAxisTop);
  c.Pen.Style = psSolid;
  c.Pen.Width = 2;
  Line(c, kAxisX, kAxisY, kAxisRight, kAxisY);
  Line(c, kAxisX, kAxisY, kAxisX, kAxisTop);
  c.Pen.Width = 1;
  Line(c, kAxisRight, kAxisY, kAxisRight, kAxisTop);
}

void DeriveScale(const BarView& view) {
  CounterBarPeak = 0;
  for (int k = 1; k <= kCounters; ++k) CounterBarPeak = std::max(CounterBarPeak, view.raw(k) / view.peakDivisor);
  CounterBarScale = CounterBarScaleAbove(CounterBarPeak);
}

void DrawAxisLabels(TCanvas& c) {
  c.TextOut(kAxisX, kAxisLabelY, "0");
  const std::int32_t step = CounterBarScale / 10;
  for (int j = 1; j <= 9; ++j)
    c.TextOut(kAxisX + kAxisLabelDx + kGridStep * j, kAxisLabelY, PaddedNumber(step * j, 10));
  c.TextOut(kAxisRight + kAxisLabelDx, kAxisLabelY, PaddedNumber(CounterBarScale, 10));
}

void DrawBars(TCanvas& c, const BarView& view) {
  c.Pen.Color = clLime;
  c.Pen.Width = 2;
  const int configured = ConfiguredCounters();
  int rows = configured + 1;
  if (CounterPage == 0)
    rows = std::min(rows, kCountersPerPage + 1);
  else
    rows -= kCountersPerPage;
  if (rows < 2) return;
  const int pitch = kRowsHeight / rows + 1;
  // 64-bit: a year energy of several GWh would overflow v x 600 in 32 bits.
  const std::uint64_t fullScale = std::uint64_t(std::uint32_t(CounterBarScale)) * view.scaleFactor;
  for (int i = 1; i < rows; ++i) {
    const int k = CounterPage + i;
    const std::uint32_t v = view.raw(k) / view.valueDivisor;
    const int length = int(std::uint64_t(v) * kBarSpan / fullScale);
    c.TextOut(kCounterLabelX, kLabelAboveRow - pitch * i, FormatScratch("%d", k));
    Line(c, kAxisX, kBarAboveRow - pitch * i, kAxisX + length, kBarAboveRow - pitch * i);
    c.Font.Color = clBlack;
    c.TextOut(kAxisX + length + kValueLabelGap, kLabelAboveRow - pitch * i,
              FormatScratch(view.valueFormat, v * view.valueFactor));
  }
}

void DrawCounterBars(const BarView& view) {
  ChartPageSetup(Image8, kBitmapCharts);
  TCanvas& c = Image8.Canvas;
  DrawGridAndAxes(c);
  DeriveScale(view);
  DrawAxisLabels(c);
  DrawBars(c, view);

  c.Pen.Color = clBlack;
  c.Pen.Width = 1;
  c.Font.Height = kTitleHeight;
  c.Font.Color = clBlack;
  c.TextOut(view.titleX, kTitleY, view.title);
  c.Font.Height = kCaptionHeight;
  c.TextOut(kCaptionX, kCaptionY, view.caption);
  c.TextOut(view.unitX, kUnitY, view.unit);
  c.Font.Height = 14;
  c.Brush.Style = bsClear;
  DrawTimeAndDateStamps(c, kStampY);

  if (ConfiguredCounters() > kCountersPerPage) Controls().ShowMoreCountersButton();
}
}  // namespace

std::int32_t CounterBarScaleAbove(std::uint32_t peak) {
  if (peak < 10) return 10;
  // Beyond 100000 (a year energy of 1000 MWh or more) the same rule goes on.
  std::uint64_t d = 10;
  while (peak / d >= 10) d *= 10;
  return std::int32_t(std::min<std::uint64_t>((peak / d + 1) * d, INT32_MAX));
}

void DrawCounterPowerBars() { DrawCounterBars(kPowerView); }
void DrawCounterDayEnergyBars() { DrawCounterBars(kDayEnergyView); }

void DrawCounterYearEnergyBars() {
  BuildCounterYearEnergy();
  DrawCounterBars(kYearEnergyView);
}
