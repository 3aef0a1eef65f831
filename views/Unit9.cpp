/*
 * Draws the daily energy table on Image9 in one pass: frame and group lines first, then a cell for
 * each day of the year, then stamps, headings, row numbers and title. The cells are placed by
 * month column and by RowY, which the row numbers use too, so both stay aligned. Pen and font
 * settings carry over from one step to the next.
 */
#include "Unit9.h"

#include <array>
#include <optional>

#include "ChartFrame.h"
#include "ChartPage.h"
#include "PlantTables.h"
#include "ViewImages.h"

namespace {
constexpr int kFrameLeft = 46, kFrameRight = 675, kFrameTop = 37, kFrameBottom = 490;
// After the 10th, 20th and 30th row.
constexpr std::array<int, 3> kGroupLineY{195, 327, 459};
constexpr std::array<int, 12> kCellX{101, 150, 198, 246, 294, 342, 390, 438, 486, 534, 582, 630};
constexpr std::array<int, 12> kHeadingX = Steps<12>(107, 48);
constexpr int kHeadingY = 42, kHeadingHeight = 16;
constexpr int kDayLabelX = 62, kDayLabelBelowRow = 1;
constexpr int kTagX = 53;
// Rows are 12 pixels apart with a gap of 12 after every ten.
constexpr int kFirstRowY = 68, kRowPitch = 12, kGroupRows = 10, kGroupGap = 12;
constexpr int kStampsY = 610;
constexpr int kTitleX = 250, kTitleY = 9, kTitleHeight = 24;

// The integer division counts the full groups of ten above a row. Row 10 lies at 68 + 9 x 12 = 176
// and row 11 at 68 + 120 + 12 = 200, which leaves room for the group line at 195.
constexpr int RowY(int row) { return kFirstRowY + (row - 1) * kRowPitch + (row - 1) / kGroupRows * kGroupGap; }
}  // namespace

void DrawDailyBalance() {
  ChartPageSetup(Image9, kBitmapTables);
  TCanvas& canvas = Image9.Canvas;

  canvas.MoveTo(kFrameLeft, kFrameTop);
  canvas.LineTo(kFrameRight, kFrameTop);
  canvas.LineTo(kFrameRight, kFrameBottom);
  canvas.LineTo(kFrameLeft, kFrameBottom);
  canvas.LineTo(kFrameLeft, kFrameTop);
  canvas.Pen.Color = clGray;
  canvas.Pen.Style = psDot;
  HorizontalLines(canvas, kFrameLeft, kFrameRight, kGroupLineY);
  canvas.Pen.Style = psSolid;

  // Without a valid month word there is no today: no red cell, every day shows its value.
  // Day-of-year read unsigned, as the day word is.
  std::optional<std::uint32_t> today;
  if (const std::optional<int> dayOfYear = TodayDayOfYear()) today = std::uint32_t(*dayOfYear);
  std::uint32_t day = 1;
  for (int m = 1; m <= 12; ++m) {
    // Index i walks the energy table while day counts through the year from 1 without restarting
    // at a new month. December's end is read from kMonthStart[13], so that entry must exist.
    for (int i = PlantLayout::kMonthStart[m]; i < PlantLayout::kMonthStart[m + 1]; ++i, ++day) {
      // An empty today compares unequal to every day, which keeps all cells black.
      canvas.Font.Color = today == day ? clRed : clBlack;
      const float kWh = today && *today < day ? 0.0f : float(DailyEnergyEntry(i)) * 0.1f;
      canvas.TextOut(kCellX[m - 1], RowY(i - PlantLayout::kMonthStart[m] + 1), FormatScratch("%3.0f", double(kWh)));
    }
  }

  canvas.Font.Color = clBlack;
  canvas.Font.Height = 14;
  canvas.Brush.Style = bsClear;
  DrawTimeAndDateStamps(canvas, kStampsY);
  DrawCaption(canvas, kTagX, kHeadingY, kHeadingHeight, "Tag");
  DrawMonthNames(canvas, kHeadingY, kHeadingX);
  canvas.Font.Height = 14;
  for (int row = 1; row <= 31; ++row) canvas.TextOut(kDayLabelX, RowY(row) + kDayLabelBelowRow, FormatScratch("%d", row));
  DrawCaption(canvas, kTitleX, kTitleY, kTitleHeight, "Tagesenergiebilanz [kWh]");
}
