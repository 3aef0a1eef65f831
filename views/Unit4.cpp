#include "Unit4.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>

#include "ChartFrame.h"
#include "ChartPage.h"
#include "ChartScales.h"
#include "PlantData.h"
#include "PlantFigures.h"
#include "PlantTables.h"
#include "ViewImages.h"

namespace {
constexpr int kFontHeight = 16;
// Axes: 260 pixels from y 316 up to 56 stand for DayEnergyFullScale; day d at
// x = 50 + 2 d.
constexpr int kAxisLeft = 50, kAxisRight = 782, kBaseline = 316, kAxisTop = 56;
constexpr int kBorderX = 780;
// A day of v (0.1 kWh) rises v x 26 / DayEnergyFullScale pixels.
constexpr std::uint32_t kRiseFactor = 26;
constexpr std::array<int, 5> kGridY{316, 251, 186, 122, 56};
constexpr std::array<int, 11> kMonthTickX{112, 168, 230, 290, 352, 412, 474, 536, 596, 658, 718};
constexpr int kMonthTickBottom = 320, kMonthTickTop = 310;
constexpr int kLabelX = 10;
constexpr std::array<int, 5> kLabelY{309, 244, 179, 115, 49};
constexpr int kDayWidth = 2;
constexpr int kTodayLineTop = 58;
constexpr int kCapPerRatedTenth = 7;  // 7 kWh per kWp
constexpr int kBlockDays = 30, kBlocks = 13;
constexpr int kStampsY = 370;
constexpr std::array<int, 12> kMonthNameX{68, 128, 188, 248, 308, 368, 428, 490, 552, 610, 673, 733};
constexpr int kMonthNameY = 320;
constexpr int kTitleX = 290, kTitleY = 12, kTitleHeight = 24;
constexpr int kUnitX = 5, kUnitY = 25, kUnitHeight = 18;

int DayX(int day) { return kAxisLeft + kDayWidth * day; }

// Day values d = 1..366 (index d) in 0.1 kWh as the page draws them: each
// capped at 7 kWh per kWp, then the peak of every block of 30 days lowered.
using BalanceDays = std::array<std::int32_t, 367>;

BalanceDays YearlyBalanceDays() {
  const std::int32_t cap = kCapPerRatedTenth * std::int32_t(WordOf(PlantData, PlantLayout::kRatedPower));
  BalanceDays days{};
  for (int d = 1; d <= PlantLayout::kDailyEntries; ++d) days[d] = std::min(std::int32_t(DailyEnergyEntry(d - 1)), cap);

  // In every block of 30 days the highest day takes the value it displaced
  // as the running maximum (0 when it came first).
  for (int b = 0; b < kBlocks; ++b) {
    std::int32_t best = 0, replacement = 0;
    int peak = 0;
    for (int d = std::max(1, b * kBlockDays); d <= std::min(PlantLayout::kDailyEntries, b * kBlockDays + kBlockDays - 1); ++d) {
      if (days[d] > best) {
        replacement = best;
        best = days[d];
        peak = d;
      }
    }
    if (peak != 0) days[peak] = replacement;
  }
  return days;
}
}  // namespace

void DrawYearlyBalance() {
  ChartPageSetup(Image4, kBitmapCharts);
  TCanvas& canvas = Image4.Canvas;
  canvas.Font.Height = kFontHeight;

  canvas.Pen.Color = clGray;
  canvas.Pen.Style = psDot;
  HorizontalLines(canvas, kAxisLeft, kAxisRight, kGridY);
  // Width 2 draws solid although the style is still dotted.
  canvas.Pen.Color = clBlack;
  canvas.Pen.Width = 2;
  Line(canvas, kAxisLeft, kBaseline, kAxisRight, kBaseline);
  Line(canvas, kAxisLeft, kBaseline, kAxisLeft, kAxisTop);
  canvas.Pen.Style = psSolid;
  canvas.Pen.Width = 1;
  VerticalLines(canvas, kMonthTickX, kMonthTickBottom, kMonthTickTop);
  Line(canvas, kBorderX, kBaseline, kBorderX, kAxisTop);

  const std::uint32_t quarter = DayEnergyFullScale / 4;
  const std::array<std::int32_t, 5> labels{0, std::int32_t(quarter), std::int32_t(2 * quarter),
                                           std::int32_t(3 * quarter), std::int32_t(DayEnergyFullScale)};
  DrawAxisLabels(canvas, kLabelX, kLabelY, labels);

  // Today's line; none while the month word is not a month. The day word is
  // read unsigned, so a line that would land past any canvas coordinate is left out.
  canvas.Pen.Color = clBlue;
  canvas.Pen.Width = 2;
  if (const std::optional<int> today = TodayDayOfYear()) {
    const std::int64_t t = kAxisLeft + kDayWidth * std::int64_t(std::uint32_t(*today));
    if (t <= INT_MAX - kDayWidth) canvas.Rectangle(int(t), kBaseline, int(t) + kDayWidth, kTodayLineTop);
  }

  canvas.Pen.Color = clLime;
  const BalanceDays days = YearlyBalanceDays();
  for (int d = 1; d <= PlantLayout::kDailyEntries; ++d) {
    if (days[d] == 0) continue;
    const int rise = int(std::uint32_t(days[d]) * kRiseFactor / DayEnergyFullScale);
    canvas.Rectangle(DayX(d), kBaseline, DayX(d) + kDayWidth, kBaseline - rise);
  }

  canvas.Font.Height = 14;
  canvas.Brush.Style = bsClear;
  DrawTimeAndDateStamps(canvas, kStampsY);
  DrawMonthNames(canvas, kMonthNameY, kMonthNameX);
  DrawCaption(canvas, kTitleX, kTitleY, kTitleHeight, "Jahresenergiebilanz");
  DrawCaption(canvas, kUnitX, kUnitY, kUnitHeight, "[kWh]");
}
