#include "Unit3.h"

#include <array>

#include "Bar3D.h"
#include "ChartFrame.h"
#include "ChartPage.h"
#include "ChartScales.h"
#include "EnergyFrame.h"
#include "PlantData.h"
#include "PlantTables.h"
#include "ViewImages.h"

namespace {
// The year axis runs to x 665, where a border rises to y 74.
constexpr int kAxisRight = 665, kBorderTop = 74;
constexpr std::array<int, 9> kYearTickX = Steps<9>(125, 60);
constexpr int kLabelX = 15;
constexpr std::array<int, 11> kLabelY{243, 227, 208, 189, 172, 155, 137, 119, 102, 84, 67};
constexpr std::array<int, 10> kYearLabelX{70, 140, 200, 260, 320, 380, 440, 500, 560, 620};
constexpr int kYearLabelY = 290;
// The first bar is year slot 2 (entries 24 to 35); the bars go on at this step.
constexpr int kFirstBarX = 80, kBarStep = 60;
constexpr long kFirstBarEntry = 24;
constexpr int kStampsY = 330;
constexpr int kTitleX = 290, kTitleY = 18, kTitleHeight = 24;
constexpr int kUnitX = 15, kUnitY = 45, kUnitHeight = 18;

// Unsigned sum of the table entries first .. last - 1.
std::uint32_t EntrySum(long first, long last) {
  std::uint32_t sum = 0;
  for (long e = first; e < last; ++e) sum += MonthlyEnergyEntry(e);
  return sum;
}
}  // namespace

void DrawYearlyEnergy() {
  ChartPageSetup(Image3, kBitmapCharts);
  TCanvas& canvas = Image3.Canvas;

  DrawEnergyFrame(canvas, kAxisRight, kBorderTop, kYearTickX);
  DrawAxisLabels(canvas, kLabelX, kLabelY, TenthStepLabels(YearEnergyFullScale));
  for (std::size_t j = 0; j < kYearLabelX.size(); ++j) {
    const std::int32_t year = RecordingStartYear + std::int32_t(j);
    canvas.TextOut(kYearLabelX[j], kYearLabelY, j == 0 ? FormatScratch("   %d", year) : PaddedNumber(year, 10));
  }

  constexpr PlantLayout::WordAt monthCount = PlantLayout::kMonthCount;
  if (MonthCount() == 0) PlantData.SetWord(monthCount.block, monthCount.word, 1);
  const long count = long(MonthCount());
  const long currentSlot = (count - 1) / 12;

  // Completed years from slot 2 to the one before the current slot. Bars go on
  // to the right of the frame; once a bar starts past the picture's edge
  // nothing more can show, so drawing stops there.
  const auto visible = [&](long x) { return Bar3DLayout(int(x), 0, Bar3DVariant::YearlyEnergy).labelX < Image3.Bitmap.width(); };
  long x = kFirstBarX;
  long first = kFirstBarEntry;
  for (; currentSlot * 12 > first && visible(x); x += kBarStep, first += 12)
    DrawBar3D(canvas, int(x), EntrySum(first, first + 12), Bar3DVariant::YearlyEnergy);

  // The running year: its months up to the current one, plus today.
  if (visible(x))
    DrawBar3D(canvas, int(x), std::int64_t(EntrySum(first, count)) + TodayEnergy() / 100, Bar3DVariant::YearlyEnergy);

  canvas.Brush.Style = bsClear;
  canvas.Font.Height = 14;
  DrawTimeAndDateStamps(canvas, kStampsY);
  DrawCaption(canvas, kTitleX, kTitleY, kTitleHeight, "kWh-Jahresdaten");
  DrawCaption(canvas, kUnitX, kUnitY, kUnitHeight, "kWh");
}
