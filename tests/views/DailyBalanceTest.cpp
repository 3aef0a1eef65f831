// The daily energy balance "Tagesenergiebilanz [kWh]" on Image9.
#include <array>

#include "EnergyChartsSupport.h"
#include "Unit9.h"
#include "ViewImages.h"

namespace {
// Checks the page that shows one cell per day, with a column per month and a row per day of the
// month. The tests write day entries and date words, draw through TraceOf and look each cell up by
// its position, computed from kCellX and RowY. These two repeat the layout of the page and must
// change together with it.
constexpr std::array<int, 12> kCellX{101, 150, 198, 246, 294, 342, 390, 438, 486, 534, 582, 630};
// Rows are 12 pixels apart, with 12 more after each ten rows: row 10 is at 176, row 11 at 200, row
// 31 at 464.
constexpr int RowY(int row) { return 68 + 12 * (row - 1) + 12 * ((row - 1) / 10); }

// Entries are numbered as in a leap year, so 59 is 29 February and 74 is 15 March (31 + 29 + 14).
struct Cell {
  int entry;  // day-of-year - 1
  std::uint16_t tenthsKWh;
  int month, row;
  const char* shownToday15March;  // with today 15 March
  const char* shownWithoutToday;  // with no valid month word
};

// Tenths are rounded to whole kWh: 7 shows as 1, 1234 as 123. Entries 75 and 365 hold energy but
// lie after 15 March, so they show 0 once today is known.
constexpr Cell kCells[] = {
    {0, 1234, 1, 1, "123", "123"},   {1, 7, 1, 2, "  1", "  1"},      {2, 0, 1, 3, "  0", "  0"},
    {59, 290, 2, 29, " 29", " 29"},  {73, 250, 3, 14, " 25", " 25"},  {74, 300, 3, 15, " 30", " 30"},
    {75, 400, 3, 16, "  0", " 40"},  {365, 500, 12, 31, "  0", " 50"},
};
}  // namespace

class DailyBalance : public PlantTest {};
class DailyBalanceCells : public PlantTest, public ::testing::WithParamInterface<bool> {};

TEST_F(DailyBalance, PageFrameAndTexts) {
  const CanvasTrace trace = TraceOf(DrawDailyBalance);
  ASSERT_FALSE(trace.ops.empty());
  EXPECT_EQ(trace.ops.front().file, "b6.bmp");
  const PlacedText texts[] = {
      {250, 9, "Tagesenergiebilanz [kWh]", 24}, {53, 42, "Tag", 16},  {107, 42, "Jan", 16}, {635, 42, "Dez", 16},
      {62, 69, "1", 14},                        {62, 177, "10", 14}, {62, 201, "11", 14},  {62, 465, "31", 14},
      {8, 610, "00:00", 14},                    {50, 610, "00/00/0", 14},
  };
  ExpectTexts(trace, texts);
  EXPECT_TRUE(HasLine(trace, 46, 37, 675, 37));
  EXPECT_TRUE(HasLine(trace, 46, 490, 46, 37));
  EXPECT_TRUE(HasLine(trace, 46, 459, 675, 459));
}

TEST_P(DailyBalanceCells, WholeKWhTodayRedLaterDaysZero) {
  const bool today15March = GetParam();
  for (const Cell& c : kCells) SetDayEntry(c.entry, c.tenthsKWh);
  // Month 0 means that no day counts as today, even though the day word still holds 15.
  SetWord(2, 14, today15March ? 3 : 0);
  SetWord(2, 13, 15);
  const CanvasTrace trace = TraceOf(DrawDailyBalance);
  for (const Cell& c : kCells) {
    SCOPED_TRACE(c.entry);
    const TraceOp* op = TextAt(trace, kCellX[std::size_t(c.month - 1)], RowY(c.row));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->text, today15March ? c.shownToday15March : c.shownWithoutToday);
    EXPECT_EQ(op->font.Color, today15March && c.entry == 74 ? clRed : clBlack);
    EXPECT_EQ(op->font.Height, 14);
  }
  // Counts over all texts of the page, because the loop above would miss a red cell outside
  // kCells.
  int red = 0;
  for (const TraceOp& op : OpsOf(trace, "text")) red += op.font.Color == clRed;
  EXPECT_EQ(red, today15March ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Today, DailyBalanceCells, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "15March" : "NoMonthWord"; });

TEST_F(DailyBalance, EveryMonthHasItsRowsFebruaryAlways29) {
  const CanvasTrace trace = TraceOf(DrawDailyBalance);
  constexpr std::array<int, 12> kRows{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (std::size_t m = 0; m < 12; ++m) {
    int cells = 0, lastY = 0;
    // The cells of a month share one x. The heading "Jan" stands at 107 and so is not counted with
    // the cells at 101. The last cell drawn must be the lowest row.
    for (const TraceOp& op : OpsOf(trace, "text"))
      if (op.x == kCellX[m]) ++cells, lastY = op.y;
    EXPECT_EQ(cells, kRows[m]) << "month " << m + 1;
    EXPECT_EQ(lastY, RowY(kRows[m])) << "month " << m + 1;
  }
}
