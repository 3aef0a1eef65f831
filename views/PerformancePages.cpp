/*
 * Paints the evaluation figures of a plant as charts and tables on a picture made for each call.
 * The page is chosen by a switch: the background and title go on first, then one drawing function
 * lays its content over them at fixed pixel positions. The charts share helpers for the value
 * axis, the bars and the red level line, and turn figures into pixels through one clamped scaling
 * function. Pen, brush and font are state of the canvas that carries over from one helper to the
 * next, so the order of the drawing calls matters.
 */
#include "PerformancePages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "Canvas.h"
#include "ChartFrame.h"
#include "ChartPage.h"
#include "ScratchText.h"

namespace {
constexpr std::array<const char*, 12> kMonthLongNames{"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                                      "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

constexpr int kTitleY = 10, kTitleHeight = 24;
constexpr int kAxisX = 60;
constexpr int kLabelX = 27;
constexpr int kFootnoteHeight = 12;
constexpr std::array<int, 2> kFootnoteY{578, 594};
constexpr const char* kRatioFootnote =
    "PR ohne Temperaturkorrektur: der Logger meldet nur die höchste Modultemperatur des Tages. "
    "Tage unter 0.5 kWh/m² haben keine PR.";
constexpr const char* kSensorFootnote = "Der Einstrahlungssensor wird als in der Modulebene messend angenommen.";
constexpr const char* kClearSkyFootnote =
    "Ohne Einstrahlungssensor: Ertrag gegenüber klarem Himmel (E / (P0 x Hcs)) an klaren Tagen, deren Leistung";
constexpr const char* kClearSkyFootnote2 =
    "dem Verlauf des klaren Himmels über dem Standort folgte; Monat und Jahr: Median ihrer klaren Tage.";

// What the ratio is called: the sensor's performance ratio or, without a
// sensor, the yield against the clear sky.
struct RatioWords {
  const char* unit;         // beside the axis and in the year's table
  const char* monthLegend;  // before the month's figure
  const char* yearLegend;
  const char* title;        // before the month or year
};
constexpr RatioWords kPerformanceRatioWords{"PR %", "PR des Monats: ", "PR des Jahres: ", "Performance Ratio "};
constexpr RatioWords kClearSkyWords{"% klar", "klare Tage, Median: ", "klare Tage, Median: ",
                                    "Ertrag gegenüber klarem Himmel "};
const RatioWords& WordsOf(const PerformancePageData& data) {
  return data.clearSky ? kClearSkyWords : kPerformanceRatioWords;
}
// ", 12 klare Tage" after a clear-sky legend.
std::string ClearDaysText(const PerformancePageData& data, const std::optional<int>& count) {
  // Empty for a plant judged by its sensor and when no count was given, so the legend can append
  // the result without a check.
  if (!data.clearSky || !count) return {};
  return *count == 1 ? std::string(", 1 klarer Tag") : FormatScratch(", %d klare Tage", *count);
}

// The ratio axes run from 0 to 120 % in six steps.
constexpr double kRatioFullScale = 1.2;
// Tied to the other axis figures: six steps of 20 % make the 120 % of kRatioFullScale, and
// RatioLabels and the default DegradationAxis count on the same product. Change them together.
constexpr int kAxisSteps = 6;

// The month page: the ratio chart above, the yield chart below, 31 day slots.
constexpr int kDaySlotX = 62, kDaySlot = 22, kDayBarInset = 3, kDayBarWidth = 16;
// 62 + 31 * 22 = 744, the right border of both charts of the month page.
constexpr int kDaysRight = kDaySlotX + 31 * kDaySlot;
// The ratio chart is 180 pixels high, so one step of 20 % takes 30 pixels; the yield chart below
// has the same height.
constexpr int kDayRatioBase = 250, kDayRatioTop = 70;
constexpr int kDayNumberY = 255, kTempY = 272, kSmallHeight = 12;
constexpr int kDayYieldBase = 540, kDayYieldTop = 360, kDayYieldNumberY = 545;
constexpr int kRatioUnitY = 45, kYieldUnitY = 333, kLegendX = 470;

// The year page: twelve month slots.
constexpr int kMonthSlotX = 62, kMonthSlot = 56, kMonthBarInset = 10, kMonthBarWidth = 36;
constexpr int kMonthsRight = kMonthSlotX + 12 * kMonthSlot;
constexpr int kMonthRatioBase = 300, kMonthRatioTop = 90;
constexpr int kMonthNameY = 305, kYearYieldRowY = 345, kYearRatioRowY = 365, kYearYieldY = 400;

// The inverter table: two blocks of 24 rows.
constexpr int kRowsPerBlock = 24;
// The header rule is 370 wide, so the left block ends at 390 and leaves 10 pixels before the
// second one.
constexpr std::array<int, 2> kBlockX{20, 400};
constexpr std::array<int, 5> kColumnX{0, 40, 125, 210, 295};
constexpr int kHeaderY = 45, kUnitRowY = 62, kHeaderRuleY = 80, kFirstRowY = 84, kRowHeight = 19;
// Row 24 starts at 84 + 23 * 19 = 521 and ends at 540, just above this rule. More rows or a larger
// row height would run into the sum.
constexpr int kSumRuleY = 542, kSumRowY = 548;
// Two blocks of 24 rows. The row's block is used as an index into kBlockX, which has two entries,
// so a larger number here needs more blocks there.
constexpr std::size_t kShownInverters = 48;

// The degradation page.
constexpr int kHistoryLeft = 62, kHistoryRight = 744, kHistoryBase = 400, kHistoryTop = 100;
constexpr int kYearLabelY = 406;
constexpr std::array<int, 3> kRateTextY{450, 476, 496};

// Callers test with this before they dereference a figure; NaN and infinity are treated like an
// absent value.
bool Usable(const std::optional<double>& v) { return v && std::isfinite(*v); }

// Pixels of v on an axis of `span` pixels for `full`, to the nearest; cut at
// both ends.
int Scaled(double v, double full, int span) {
  // Written as !(full > 0) so that a NaN scale is turned away too, not only zero and negative
  // ones. Example for the rest: a ratio of 0.82 on 1.2 over 180 pixels gives 0.683 * 180, which is
  // 123 pixels.
  if (!std::isfinite(v) || !(full > 0)) return 0;
  return int(std::lround(std::clamp(v / full, 0.0, 1.0) * span));
}

// Has to run before a page's content, which is painted over this background. It leaves the font at
// height 14.
void StartPage(TImage& image, const std::string& title) {
  ChartPageSetup(image, kBitmapCharts);
  DrawCaption(image.Canvas, 230, kTitleY, kTitleHeight, title);
  image.Canvas.Font.Height = 14;
}

void DrawFootnotes(TCanvas& c, const PerformancePageData& data) {
  DrawCaption(c, 8, kFootnoteY[0], kFootnoteHeight, data.clearSky ? kClearSkyFootnote : kRatioFootnote);
  DrawCaption(c, 8, kFootnoteY[1], kFootnoteHeight, data.clearSky ? kClearSkyFootnote2 : kSensorFootnote);
}

// Axis with dotted grid, black axes, right border, ticks and labels in six
// steps from 0 to `labels[6]`, all positioned between base and top.
void DrawValueAxis(TCanvas& c, int base, int top, int right, const std::array<std::string, kAxisSteps + 1>& labels) {
  std::array<int, kAxisSteps + 1> ys{};
  // Multiplies before dividing, so the integer division loses less than a pixel per line. With
  // base 250 and top 70 the lines lie at 250, 220, 190, 160, 130, 100 and 70.
  for (int k = 0; k <= kAxisSteps; ++k) ys[std::size_t(k)] = base - (base - top) * k / kAxisSteps;
  c.Pen.Color = clGray;
  c.Pen.Style = psDot;
  c.Pen.Width = 1;
  // The grid goes first so that the black axes drawn next cover its ends. The ticks further down
  // use the same heights and therefore meet the grid lines.
  HorizontalLines(c, kAxisX, right, ys);
  c.Pen.Color = clBlack;
  c.Pen.Style = psSolid;
  c.Pen.Width = 2;
  Line(c, kAxisX, base, right, base);
  Line(c, kAxisX, base, kAxisX, top);
  c.Pen.Width = 1;
  Line(c, right, base, right, top);
  HorizontalLines(c, kAxisX - 5, kAxisX + 5, ys);
  c.Font.Color = clBlack;
  c.Font.Height = 14;
  // Raised by 6, about half the font height of 14, to centre the label on its grid line.
  for (std::size_t k = 0; k < ys.size(); ++k) c.TextOut(kLabelX, ys[k] - 6, labels[k]);
}

std::array<std::string, kAxisSteps + 1> RatioLabels() {
  std::array<std::string, kAxisSteps + 1> labels;
  for (int k = 0; k <= kAxisSteps; ++k) labels[std::size_t(k)] = PaddedNumber(k * 20, 10);
  return labels;
}

std::array<std::string, kAxisSteps + 1> YieldLabels(double full) {
  const double step = full / kAxisSteps;
  // One format serves the whole axis: a full scale of 9 has steps of 1.5 and gets one decimal on
  // every label, one of 12 has steps of 2 and gets none.
  const bool whole = std::floor(step) == step;
  std::array<std::string, kAxisSteps + 1> labels;
  for (int k = 0; k <= kAxisSteps; ++k)
    labels[std::size_t(k)] = whole ? FormatScratch("%4.0f", step * k) : FormatScratch("%4.1f", step * k);
  return labels;
}

// A flat bar in the colours of the energy charts: lime face, dark green edge.
void DrawBar(TCanvas& c, int x, int width, int base, int height) {
  c.Pen.Color = clDarkGreen;
  c.Pen.Style = psSolid;
  c.Pen.Width = 1;
  c.Brush.Style = bsSolid;
  c.Brush.Color = clLime;
  c.Rectangle(x, base - height, x + width, base + 1);
  // Back to clear, so that what is drawn after the bar is not filled with lime.
  c.Brush.Style = bsClear;
}

// A red level line across a chart with its legend.
void DrawLevel(TCanvas& c, int left, int right, int y, int legendX, int legendY, const std::string& legend) {
  c.Pen.Color = clRed;
  c.Pen.Style = psSolid;
  c.Pen.Width = 2;
  Line(c, left, y, right, y);
  // Width and font colour are put back for the drawing that follows; the pen itself stays red.
  c.Pen.Width = 1;
  c.Font.Color = clRed;
  c.Font.Height = 14;
  c.TextOut(legendX, legendY, legend);
  c.Font.Color = clBlack;
}

// Takes a fraction: 0.823 becomes "82.3 %". A missing ratio becomes the word "keine", which
// completes the legend's sentence.
std::string Percent(const std::optional<double>& ratio) {
  return Usable(ratio) ? FormatScratch("%.1f %%", *ratio * 100.0) : std::string("keine");
}

// Both charts use the same day slots, so a day's ratio stands straight above its yield. The
// month's own ratio is laid over the bars as a level line at the end.
void DrawMonthPage(TCanvas& c, const PerformancePageData& data) {
  const RatioWords& words = WordsOf(data);
  DrawValueAxis(c, kDayRatioBase, kDayRatioTop, kDaysRight, RatioLabels());
  DrawCaption(c, 20, kRatioUnitY, 16, words.unit);

  // Starting from 0 means a month without yields still gets an axis, the smallest one of 0 to 6. A
  // best day of 7.2 gives an axis up to 9.
  double largestYield = 0.0;
  for (const PerformanceDayFigures& d : data.days)
    if (Usable(d.specificYield)) largestYield = std::max(largestYield, *d.specificYield);
  const double yieldFull = YieldFullScale(largestYield);
  DrawValueAxis(c, kDayYieldBase, kDayYieldTop, kDaysRight, YieldLabels(yieldFull));
  DrawCaption(c, 20, kYieldUnitY, 16, "kWh/kWp");

  // Set only after both axes, because DrawValueAxis leaves the font at height 14.
  c.Font.Height = kSmallHeight;
  // A plant without a module sensor has no temperatures: no label for an empty row.
  const bool anyTemperature = std::any_of(data.days.begin(), data.days.end(),
                                          [](const PerformanceDayFigures& d) { return d.moduleTempMaxC.has_value(); });
  if (anyTemperature) c.TextOut(4, kTempY, "°C max");
  for (int day = 1; day <= 31; ++day) {
    // Numbers with one digit start 3 pixels further right, so that they stand near the middle of
    // the slot like those with two.
    const int x = kDaySlotX + (day - 1) * kDaySlot + (day < 10 ? 7 : 4);
    c.TextOut(x, kDayNumberY, FormatScratch("%d", day));
    c.TextOut(x, kDayYieldNumberY, FormatScratch("%d", day));
  }
  for (const PerformanceDayFigures& d : data.days) {
    // The slot is computed from the day, so a number outside 1 to 31 would be drawn beside the
    // chart. The list itself may have gaps or any order.
    if (d.day < 1 || d.day > 31) continue;
    const int slot = kDaySlotX + (d.day - 1) * kDaySlot;
    // The three figures of a day are independent: a day without a ratio still shows its yield and
    // temperature.
    if (Usable(d.performanceRatio))
      DrawBar(c, slot + kDayBarInset, kDayBarWidth, kDayRatioBase,
              Scaled(*d.performanceRatio, kRatioFullScale, kDayRatioBase - kDayRatioTop));
    if (Usable(d.specificYield))
      DrawBar(c, slot + kDayBarInset, kDayBarWidth, kDayYieldBase,
              Scaled(*d.specificYield, yieldFull, kDayYieldBase - kDayYieldTop));
    if (d.moduleTempMaxC) {
      c.Font.Height = kSmallHeight;
      c.TextOut(slot + 2, kTempY, FormatScratch("%d", *d.moduleTempMaxC));
    }
  }
  const std::string ratioLegend =
      words.monthLegend + Percent(data.monthPerformanceRatio) + ClearDaysText(data, data.monthClearDays);
  // Without a usable ratio there is no height for a line; the legend then stands alone in the same
  // place and ends in "keine".
  if (Usable(data.monthPerformanceRatio)) {
    const int y = kDayRatioBase - Scaled(*data.monthPerformanceRatio, kRatioFullScale, kDayRatioBase - kDayRatioTop);
    DrawLevel(c, kAxisX, kDaysRight, y, kLegendX, kRatioUnitY, ratioLegend);
  } else {
    DrawCaption(c, kLegendX, kRatioUnitY, 14, ratioLegend);
  }
  DrawCaption(c, kLegendX, kYieldUnitY, 14,
              "Ertrag des Monats: " + (Usable(data.monthSpecificYield)
                                           ? FormatScratch("%.1f kWh/kWp", *data.monthSpecificYield)
                                           : std::string("keiner")));
  DrawFootnotes(c, data);
}

// The ratio appears twice, as a bar and as a number in the table rows under the month names. The
// yield is only a number there, so this page has a single axis.
void DrawYearPage(TCanvas& c, const PerformancePageData& data) {
  const RatioWords& words = WordsOf(data);
  DrawValueAxis(c, kMonthRatioBase, kMonthRatioTop, kMonthsRight, RatioLabels());
  DrawCaption(c, 20, kRatioUnitY, 16, words.unit);
  std::array<int, 12> nameX{};
  for (int m = 0; m < 12; ++m) nameX[std::size_t(m)] = kMonthSlotX + m * kMonthSlot + 14;
  DrawMonthNames(c, kMonthNameY, nameX);

  c.Font.Height = kSmallHeight;
  c.TextOut(4, kYearYieldRowY, "kWh/kWp");
  c.TextOut(4, kYearRatioRowY, words.unit);
  for (const PerformanceMonthFigures& m : data.months) {
    // As on the month page, the slot comes from the number, so one outside 1 to 12 is skipped
    // rather than drawn off the chart.
    if (m.month < 1 || m.month > 12) continue;
    const int slot = kMonthSlotX + (m.month - 1) * kMonthSlot;
    c.Font.Height = kSmallHeight;
    if (Usable(m.specificYield)) c.TextOut(slot + 12, kYearYieldRowY, FormatScratch("%.1f", *m.specificYield));
    // Comes after the yield cell on purpose: a month without a ratio keeps its yield in the table
    // and only loses the ratio cell and the bar.
    if (!Usable(m.performanceRatio)) continue;
    c.TextOut(slot + 12, kYearRatioRowY, FormatScratch("%.1f", *m.performanceRatio * 100.0));
    DrawBar(c, slot + kMonthBarInset, kMonthBarWidth, kMonthRatioBase,
            Scaled(*m.performanceRatio, kRatioFullScale, kMonthRatioBase - kMonthRatioTop));
  }
  const std::string ratioLegend =
      words.yearLegend + Percent(data.yearPerformanceRatio) + ClearDaysText(data, data.yearClearDays);
  if (Usable(data.yearPerformanceRatio)) {
    const int y =
        kMonthRatioBase - Scaled(*data.yearPerformanceRatio, kRatioFullScale, kMonthRatioBase - kMonthRatioTop);
    DrawLevel(c, kAxisX, kMonthsRight, y, kLegendX, kRatioUnitY, ratioLegend);
  } else {
    DrawCaption(c, kLegendX, kRatioUnitY, 14, ratioLegend);
  }
  DrawCaption(c, kAxisX, kYearYieldY, 14,
              "Ertrag des Jahres: " + (Usable(data.yearSpecificYield)
                                           ? FormatScratch("%.1f kWh/kWp", *data.yearSpecificYield)
                                           : std::string("keiner")));
  DrawFootnotes(c, data);
}

// A kWh cell of the inverter table: 8 wide, 2 decimals, empty for none.
std::string KwhColumnText(const std::optional<double>& v) { return Usable(v) ? FormatScratch("%8.2f", *v) : std::string(); }
// A kWh cell of the sum row, beside "Summe": fewer decimals as the sum grows,
// so it keeps at most seven characters and a space before it at any plant size.
std::string SumKwhColumnText(const std::optional<double>& v) {
  if (!Usable(v)) return {};
  const double size = std::fabs(*v);
  // The limits lie where rounding would add a digit: 9999.99 still fits with two decimals, but
  // 9999.995 could round up to 10000.00, so one decimal is used from there on. The same holds for
  // 99999.95 and no decimals.
  const int decimals = size < 9999.995 ? 2 : size < 99999.95 ? 1 : 0;
  return FormatScratch("%8.*f", decimals, *v);
}

// One row of the table at (x, y): number (or "Summe"), energy, expected,
// lost (red from 5 % of the expected energy on), availability in %.
void DrawInverterRow(TCanvas& c, int x, int y, const PerformanceInverterFigures& row) {
  // Zero or less marks the sum row, which gets the word instead of a number and the narrower kWh
  // format.
  const bool sum = row.inverter <= 0;
  const auto kwh = sum ? SumKwhColumnText : KwhColumnText;
  c.Font.Color = clBlack;
  c.TextOut(x + kColumnX[0], y, sum ? std::string("Summe") : FormatScratch("%2d", row.inverter));
  c.TextOut(x + kColumnX[1], y, kwh(row.energyKwh));
  c.TextOut(x + kColumnX[2], y, kwh(row.expectedKwh));
  // The test for more than zero keeps a row with nothing expected and nothing lost black, since 0
  // >= 0 would otherwise hold. With 40 kWh expected, a loss of 2.1 kWh is above the limit of 2 and
  // turns red. Only the loss cell is coloured; the font is black again right after it.
  if (Usable(row.lostKwh) && Usable(row.expectedKwh) && *row.lostKwh > 0 && *row.lostKwh >= 0.05 * *row.expectedKwh)
    c.Font.Color = clRed;
  c.TextOut(x + kColumnX[3], y, kwh(row.lostKwh));
  c.Font.Color = clBlack;
  if (Usable(row.availability)) c.TextOut(x + kColumnX[4], y, FormatScratch("%5.1f", *row.availability * 100.0));
}

void DrawInverterPage(TCanvas& c, const PerformancePageData& data) {
  const std::size_t shown = std::min(data.inverters.size(), kShownInverters);
  // The second block, header included, appears from the 25th inverter on. With no inverters the
  // first header is still drawn, above the message that there are no values.
  const std::size_t blocks = shown > std::size_t(kRowsPerBlock) ? 2 : 1;
  c.Font.Height = 14;
  for (std::size_t b = 0; b < blocks; ++b) {
    const int x = kBlockX[b];
    c.Font.Color = clBlack;
    c.TextOut(x + kColumnX[0], kHeaderY, "WR");
    c.TextOut(x + kColumnX[1], kHeaderY, " Energie");
    c.TextOut(x + kColumnX[2], kHeaderY, "erwartet");
    c.TextOut(x + kColumnX[3], kHeaderY, " Verlust");
    c.TextOut(x + kColumnX[4], kHeaderY, "Verfügb.");
    for (const int col : {1, 2, 3}) c.TextOut(x + kColumnX[std::size_t(col)], kUnitRowY, "     kWh");
    c.TextOut(x + kColumnX[4], kUnitRowY, "    %");
    c.Pen.Color = clBlack;
    c.Pen.Style = psSolid;
    c.Pen.Width = 1;
    Line(c, x, kHeaderRuleY, x + 370, kHeaderRuleY);
  }
  // Fills the left block downwards, then the right one: index 30 goes to block 1, row 6, at y = 84
  // + 6 * 19 = 198. The position follows the order of the list, not the inverter's number.
  for (std::size_t i = 0; i < shown; ++i)
    DrawInverterRow(c, kBlockX[i / kRowsPerBlock], kFirstRowY + int(i % kRowsPerBlock) * kRowHeight, data.inverters[i]);
  if (shown == 0) DrawCaption(c, 200, 200, 16, "Keine Wechselrichterwerte für diesen Zeitraum.");
  if (data.inverterTotal) {
    c.Pen.Color = clBlack;
    Line(c, kBlockX[0], kSumRuleY, kBlockX[0] + 370, kSumRuleY);
    PerformanceInverterFigures total = *data.inverterTotal;
    // Set on a copy, whatever number the caller left in the total, because DrawInverterRow
    // recognises the sum row by it.
    total.inverter = 0;
    DrawInverterRow(c, kBlockX[0], kSumRowY, total);
  }
  DrawCaption(c, 8, kFootnoteY[0], kFootnoteHeight,
              "erwartet: der übliche Anteil des Wechselrichters (Median der letzten 30 Tage) mal dem Median "
              "aller; nur Tage, die nachts endeten.");
  DrawCaption(c, 8, kFootnoteY[1], kFootnoteHeight,
              "Verfügbarkeit: Anteil mit Leistung unter den Minuten, in denen der Wechselrichter ab 150 W erwarten ließ.");
}

// Works in stages that build on each other: the history becomes points on a count of months, the
// trend is laid through them, the axis is chosen to hold both, and only then can anything be
// placed. The texts at the bottom depend on the rate, not on whether a line could be drawn.
void DrawDegradationPage(TCanvas& c, const PerformancePageData& data) {
  const PerformanceDegradationFigures& deg = data.degradation;

  // Months counted from the first point of the history (64 bits: any year).
  std::vector<std::pair<std::int64_t, double>> points;
  // A month becomes year * 12 + month - 1, so June 2024 is 24293. Neighbouring months then differ
  // by exactly 1, also from December to January, which the line drawing below relies on.
  for (const PerformanceHistoryPoint& p : deg.history)
    if (p.month >= 1 && p.month <= 12 && std::isfinite(p.performanceRatio))
      points.emplace_back(std::int64_t(p.year) * 12 + (p.month - 1), p.performanceRatio);
  // Puts the months in order whatever order the caller used; the first and last entries then give
  // the range of the time axis.
  std::sort(points.begin(), points.end());
  const std::int64_t first = points.empty() ? 0 : points.front().first;
  // At least 1, because xOf divides by it and a single point would otherwise give a span of 0.
  const std::int64_t span = points.empty() ? 1 : std::max<std::int64_t>(1, points.back().first - first);

  // The trend: the rate's slope, at the level that leaves half the months above it.
  std::optional<std::pair<double, double>> trend;  // the ratio at the first and the last month
  if (deg.determinable && std::isfinite(deg.ratePct) && Usable(deg.referencePerformanceRatio) && !points.empty()) {
    // The yearly percentage turned into a ratio per month: a reference of 0.80 and a rate of -0.6
    // give 0.80 * -0.6 / 100 / 12 = -0.0004.
    const double perMonth = *deg.referencePerformanceRatio * deg.ratePct / 100.0 / 12.0;
    std::vector<double> levels;
    // Moves each point back along the slope to the first month. At -0.0004 per month, a ratio of
    // 0.78 after 24 months counts as 0.7896. The median of these levels is where the line starts,
    // so a few outlying months hardly shift it.
    for (const auto& [month, ratio] : points) levels.push_back(ratio - perMonth * double(month - first));
    std::sort(levels.begin(), levels.end());
    const std::size_t mid = levels.size() / 2;
    // An even count takes the mean of the two middle levels. The index mid - 1 is valid because
    // the list is not empty here, so an even count is at least 2.
    const double level = levels.size() % 2 ? levels[mid] : (levels[mid - 1] + levels[mid]) / 2;
    // Extreme input can overflow on the way; then there is no line, but the rate is still written
    // below.
    if (std::isfinite(level) && std::isfinite(level + perMonth * double(span)))
      trend = std::pair{level, level + perMonth * double(span)};
  }

  std::vector<double> shown;
  for (const auto& point : points) shown.push_back(point.second);
  // The ends of the trend help choose the axis too, since the line can start or end outside the
  // range of the points.
  if (trend) shown.insert(shown.end(), {trend->first, trend->second});
  const DegradationAxis axis = DegradationAxisOf(shown);
  std::array<std::string, kAxisSteps + 1> labels;
  for (int k = 0; k <= kAxisSteps; ++k)
    labels[std::size_t(k)] = PaddedNumber(std::int32_t(std::lround((axis.bottom + k * axis.step) * 100)), 10);
  DrawValueAxis(c, kHistoryBase, kHistoryTop, kHistoryRight, labels);
  DrawCaption(c, 20, kRatioUnitY + 30, 16, data.clearSky ? "% klar je Monat (Median klarer Tage)" : "PR % je Monat");

  const int width = kHistoryRight - kHistoryLeft;
  // Spreads the months evenly over 682 pixels: with a span of 48, the month 24 after the first
  // lands at 62 + 341 = 403.
  const auto xOf = [&](std::int64_t month) { return kHistoryLeft + int(std::lround(double(month - first) / double(span) * width)); };
  // Measured from the axis' bottom, which need not be 0. With a bottom of 0.74 and steps of 0.02,
  // a ratio of 0.80 is half way up, at y = 250.
  const auto yOf = [&](double ratio) {
    return kHistoryBase - Scaled(ratio - axis.bottom, kAxisSteps * axis.step, kHistoryBase - kHistoryTop);
  };

  // January ticks with their years, every `every` years so that labels
  // stand at least 40 px apart (a bounded loop whatever the years).
  c.Font.Height = kSmallHeight;
  c.Pen.Color = clBlack;
  if (!points.empty()) {
    // Rounds down for negative counts as well, where plain integer division would round towards
    // zero: month -1 belongs to year -1, not to year 0.
    const auto yearOf = [](std::int64_t m) { return m >= 0 ? m / 12 : -((-m + 11) / 12); };
    const std::int64_t firstYear = yearOf(first), lastYear = yearOf(points.back().first);
    // Ten years need 400 of the 682 pixels and are all labelled; twenty would need 800, so every
    // second one is.
    const std::int64_t every = std::max<std::int64_t>(1, (lastYear - firstYear + 1) * 40 / width + 1);
    for (std::int64_t year = firstYear; year <= lastYear; year += every) {
      // The January of the first year lies left of the axis unless the history begins in that
      // month.
      if (year * 12 < first) continue;
      const int x = xOf(year * 12);
      Line(c, x, kHistoryBase, x, kHistoryBase + 5);
      c.TextOut(x - 12, kYearLabelY, FormatScratch("%lld", static_cast<long long>(year)));
    }
  }

  // The monthly ratios; the line breaks where a month has none.
  c.Pen.Color = clBlue;
  c.Pen.Width = 1;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const int x = xOf(points[i].first), y = yOf(points[i].second);
    // Draws from the pen position left by the previous round, and only if that point is the month
    // directly before.
    if (i > 0 && points[i].first == points[i - 1].first + 1) c.LineTo(x, y);
    c.MoveTo(x, y);
    c.Brush.Style = bsSolid;
    c.Brush.Color = clBlue;
    c.Rectangle(x - 2, y - 2, x + 3, y + 3);
    c.Brush.Style = bsClear;
    // Puts the pen back on the point after the marker, as the start for the next month's line.
    c.MoveTo(x, y);
  }

  c.Font.Color = clBlack;
  // A rate that is not finite is treated like one that cannot be determined. Without a reference
  // ratio or points there is a rate but no trend, so the text appears without the line.
  if (deg.determinable && std::isfinite(deg.ratePct)) {
    if (trend) {
      c.Pen.Color = clRed;
      c.Pen.Width = 2;
      // Runs over the full width of the chart, from the first month to the end of the span.
      Line(c, xOf(first), yOf(trend->first), xOf(first + span), yOf(trend->second));
      c.Pen.Width = 1;
    }
    DrawCaption(c, kAxisX, kRateTextY[0], 18, FormatScratch("Degradation: %.2f %% pro Jahr", deg.ratePct));
    DrawCaption(c, kAxisX, kRateTextY[1], 14,
                FormatScratch("68 %%-Intervall: %.2f bis %.2f %% pro Jahr", deg.lowPct, deg.highPct));
    DrawCaption(c, kAxisX, kRateTextY[2], 14,
                FormatScratch(data.clearSky ? "aus %d Monatspaaren klarer Tage im Jahresabstand, "
                                            : "aus %d Tagespaaren im Jahresabstand, ",
                              deg.pairs) +
                    deg.firstDate + " bis " + deg.lastDate);
  } else {
    DrawCaption(c, kAxisX, kRateTextY[0], 18, "Degradation: noch nicht bestimmbar");
    DrawCaption(c, kAxisX, kRateTextY[1], 14,
                data.clearSky ? "Sie braucht Monate mit mindestens 3 klaren Tagen über mindestens zwei Jahre."
                              : "Sie braucht Tage mit PR über mindestens zwei Jahre.");
  }
  DrawFootnotes(c, data);
}

// Gives "Wechselrichter 07.06.2026" for a single day and "Wechselrichter Juni 2026" for the whole
// month.
std::string InverterTitle(const PerformancePageData& data) {
  if (data.inverterDay)
    return "Wechselrichter " + FormatScratch("%02d.%02d.%04d", *data.inverterDay, data.month, data.year);
  return "Wechselrichter " + PerformanceMonthTitle(data.year, data.month);
}
}  // namespace

DegradationAxis DegradationAxisOf(const std::vector<double>& ratios) {
  constexpr double kSpare = 0.02;
  // In rising order, so the first step that fits is the finest one.
  constexpr std::array<int, 7> kStepsPct{1, 2, 3, 4, 5, 10, 20};
  double low = 0, high = 0;
  bool any = false;
  for (double r : ratios) {
    if (!std::isfinite(r)) continue;
    // The first finite ratio sets both ends; starting the comparison from 0 would pull the bottom
    // of the axis down to 0.
    low = any ? std::min(low, r) : r;
    high = any ? std::max(high, r) : r;
    any = true;
  }
  if (!any) return {};
  // Whole percent, and within what a ratio can sensibly be: beyond are cut at the axis' ends.
  const double lowPct = std::clamp((low - kSpare) * 100, 0.0, 120.0 - kAxisSteps);
  const double highPct = std::clamp((high + kSpare) * 100, 0.0, 120.0);
  // Ratios from 0.765 to 0.792 become 74.5 and 81.2 with the spare. Steps of 1 reach only from 74
  // to 80, steps of 2 from 74 to 86, so the result is 0.74 and 0.02. A step of 20 covers at least
  // 120 from any bottom, so some step always fits. The small tolerance keeps a rounding error from
  // forcing a coarser step.
  for (int step : kStepsPct) {
    const double bottom = std::floor(lowPct / step) * step;
    if (bottom + kAxisSteps * step >= highPct - 1e-9) return {bottom / 100.0, step / 100.0};
  }
  return {};
}

std::string PerformanceMonthTitle(int year, int month) {
  // A month outside 1 to 12 gives an empty name instead of an index outside the table.
  const std::string name = month >= 1 && month <= 12 ? kMonthLongNames[std::size_t(month - 1)] : "";
  return name + FormatScratch(" %d", year);
}

std::string PerformancePageCaption(PerformancePage page, bool clearSky) {
  switch (page) {
    case PerformancePage::Month:
      return clearSky ? "Ertrag gegenüber klarem Himmel an klaren Tagen und Ertrag des Monats"
                      : "Tages-PR und Ertrag des Monats";
    case PerformancePage::Year:
      return clearSky ? "Ertrag gegenüber klarem Himmel je Monat" : "Monats-PR des Jahres";
    case PerformancePage::Inverters: return "Wechselrichter";
    case PerformancePage::Degradation: return clearSky ? "Degradation aus klaren Tagen" : "Degradation";
  }
  return {};
}

double YieldFullScale(double largest) {
  constexpr std::array<double, 5> kSteps{1.0, 1.5, 2.0, 3.0, 5.0};
  // The negated test also catches NaN, besides zero, negative and small yields. Above 6 the steps
  // are tried in rising order: for 7.2 a step of 1 gives 6, which is too small, and 1.5 gives 9.
  if (!(largest > kAxisSteps)) return kAxisSteps;
  // Large enough to hold any finite double; the axis is cut there.
  for (double power = 1.0; power < 1e300; power *= 10.0)
    for (const double step : kSteps)
      if (step * power * kAxisSteps >= largest) return step * power * kAxisSteps;
  return 5e300 * kAxisSteps;
}

QImage DrawPerformancePage(const PerformancePageData& data, PerformancePage page) {
  // A picture of its own for each call, so pages do not draw over one another.
  TImage image;
  switch (page) {
    case PerformancePage::Month:
      StartPage(image, WordsOf(data).title + PerformanceMonthTitle(data.year, data.month));
      DrawMonthPage(image.Canvas, data);
      break;
    case PerformancePage::Year:
      StartPage(image, WordsOf(data).title + FormatScratch("%d", data.year));
      DrawYearPage(image.Canvas, data);
      break;
    case PerformancePage::Inverters:
      StartPage(image, InverterTitle(data));
      DrawInverterPage(image.Canvas, data);
      break;
    case PerformancePage::Degradation:
      StartPage(image, "Degradation der Anlage");
      DrawDegradationPage(image.Canvas, data);
      break;
  }
  return image.Bitmap;
}

std::vector<QImage> DrawPerformancePages(const PerformancePageData& data) {
  std::vector<QImage> pages;
  for (const PerformancePage page : kPerformancePages) pages.push_back(DrawPerformancePage(data, page));
  return pages;
}
