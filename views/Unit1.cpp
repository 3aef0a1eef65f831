/*
 * Draws three days of ten-minute samples side by side as curves, each value turned into a pixel
 * position within its day's panel. DrawDayCurve has ReadInputs settle the layout, ring slots, full
 * scale and clock once, then draws grid, axes and labels, and lays the irradiation curves and
 * finally the power curves over them. DrawCurve asks LastSample how far to go and SampleX and
 * SampleY where each point lies. Pen, brush and font settings stay on the canvas from one helper
 * to the next, so the order of calls matters.
 */
#include "Unit1.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "ChartFrame.h"
#include "ChartPage.h"
#include "ChartScales.h"
#include "PlantData.h"
#include "PlantFigures.h"
#include "ViewImages.h"

namespace {
// Plot area: three day panels of 232 px, power axis 0..S over y 300..48.
constexpr int kPlotLeft = 56, kPlotRight = 752, kPlotTop = 48, kPlotBottom = 300;
constexpr std::array<int, 3> kPanelLeft{56, 288, 520};  // day before yesterday, yesterday, today
// Twelve steps of 21 px fill the 252 px from kPlotBottom up to kPlotTop. SampleY scales by the
// same 252, so the two change together.
constexpr int kGridStep = 21;                            // 13 horizontal lines, 100 W/m2 each
// Six steps make one 232 px panel (231.96), so a step is 4 hours in the whole-day layout and 2
// hours in the 8 to 20 h layout.
constexpr double kHourLineStep = 38.66;
constexpr int kPowerLabelX = 10, kIrradiationLabelX = 758, kLabelRise = 8;
constexpr int kTimeLabelY = 304, kTimeLabelShift = 4;
constexpr int kDateLabelY = 328;
constexpr std::array<int, 3> kDateLabelX{137, 368, 600};  // by panel
constexpr int kStampY = 375;

// Samples: 144 ten-minute values per day; the 8..20 h layout shows 48..119.
using PlantLayout::kSamplesPerDay;
// 48 x 10 minutes is 8:00; sample 119 begins at 19:50.
constexpr int kFirstDaytimeSample = 48;
constexpr int kLastDaytimeSample = 119;
// Both pitches fill one panel: 144 x 1.611 and 72 x 3.222 each give about 231.98 px.
constexpr double kWholeDayPitch = 1.611, kDaytimePitch = 3.222;
constexpr std::uint32_t kIrradiationClip = 1200;
constexpr std::uint32_t kIrradiationGapThreshold = 100;

// Pen start point and sample origin of each curve, by panel.
struct CurveStart {
  int x, y, x0;
};
// Sample positions count from x0, while x, y is only where the pen is set down before the first
// sample. Today's power has no such point, so its 0, 0 is not used.
constexpr std::array<CurveStart, 3> kIrradiationStart{{{59, 300, 59}, {289, 300, 289}, {521, 281, 521}}};
constexpr std::array<CurveStart, 3> kPowerStart{{{58, 300, 58}, {290, 300, 290}, {0, 0, 523}}};

enum class Series { Power, Irradiation };

// Filled once per drawing by ReadInputs, so the curves and axis labels agree on layout, slots and
// scale.
struct DayCurveInputs {
  bool wholeDay;
  bool sensor;
  std::array<int, 3> slotOfPanel;  // day ring slot shown in each panel
  std::uint32_t fullScale;         // S, W
  double samplesBegun;             // N, today's samples begun so far
};

// The sample's value with a single zero between two samples above the
// threshold bridged by the previous sample.
std::uint32_t GapFilled(long linear, std::uint32_t threshold) {
  // With threshold 100, the run 300, 0, 320 draws 300 for the zero; in 300, 0, 0, 320 both zeros
  // stay, because each has a neighbour that is not above the threshold.
  const std::uint32_t v = PlantData.Linear16(linear);
  if (v != 0) return v;
  const std::uint32_t prev = PlantData.Linear16(linear - 1), next = PlantData.Linear16(linear + 1);
  return prev > threshold && next > threshold ? prev : v;
}

// Truncates to whole pixels. For x0 = 290, sample 60 (10:00) lands at 290 + 96.66 = 386 in the
// whole-day layout and at 290 + 3.222 x 12 = 328 in the daytime one.
int SampleX(const DayCurveInputs& in, int x0, int i) {
  return in.wholeDay ? int(x0 + kWholeDayPitch * i) : int(x0 + kDaytimePitch * (i - kFirstDaytimeSample));
}

int SampleY(const DayCurveInputs& in, Series series, int slot, int i) {
  if (series == Series::Irradiation) {
    // Gaps are filled before clipping, and the clip keeps the curve inside the plot: 600 gives 126
    // px and y 174, 1200 and above give y 48.
    const std::uint32_t v =
        std::min(GapFilled(PlantLayout::DayIrradiationIndex(slot, i), kIrradiationGapThreshold),
                 kIrradiationClip);
    return kPlotBottom - int(v * 252 / 1200);
  }
  // A sample of fullScale / 100 reaches the top of the plot, so this threshold is 5 % of the axis:
  // at 12000 it is 6, and a sample of 60 rises 60 x 25200 / 12000 = 126 px.
  const std::uint32_t threshold = in.fullScale * 5 / 10000;
  const std::uint32_t v = GapFilled(PlantLayout::DayPowerIndex(slot, i), threshold);
  return kPlotBottom - int(v * 25200u / in.fullScale);
}

// The last sample drawn in a panel (inclusive); past days leave out the last
// power sample of the range, today stops at the clock.
int LastSample(const DayCurveInputs& in, Series series, int panel) {
  const int first = in.wholeDay ? 0 : kFirstDaytimeSample;
  if (panel < 2) {
    // In the whole-day layout power ends at 142 and irradiation at 143; in the daytime layout both
    // end at 118.
    if (series == Series::Power || !in.wholeDay) return in.wholeDay ? kSamplesPerDay - 2 : kLastDaytimeSample - 1;
    return kSamplesPerDay - 1;
  }
  // Today: samples i < N (irradiation) or i < N - 1 (power, the running interval left out).
  const double limit = series == Series::Irradiation ? in.samplesBegun : in.samplesBegun - 1;
  // Starting one below first means that a day with nothing to draw yet returns first - 1, which
  // leaves DrawCurve's loop empty. At 10:25 there are 62.5 samples begun, so irradiation ends at
  // 62 and power at 61.
  int last = first - 1;
  while (last + 1 < kSamplesPerDay && last + 1 < limit) ++last;
  return last;
}

void DrawCurve(TCanvas& c, const DayCurveInputs& in, Series series, int panel) {
  const int first = in.wholeDay ? 0 : kFirstDaytimeSample;
  const int last = LastSample(in, series, panel);
  const int slot = in.slotOfPanel[std::size_t(panel)];
  const CurveStart& start = (series == Series::Power ? kPowerStart : kIrradiationStart)[std::size_t(panel)];
  const bool startsOnFirstSample = series == Series::Power && panel == 2;
  // Today's power starts on a real sample, so it must return when there is none, as before 8:00 in
  // the daytime layout. The other curves then only move the pen, which draws nothing.
  if (startsOnFirstSample) {
    if (last < first) return;
    c.MoveTo(SampleX(in, start.x0, first), SampleY(in, series, slot, first));
  } else {
    c.MoveTo(start.x, start.y);
  }
  for (int i = first; i <= last; ++i) c.LineTo(SampleX(in, start.x0, i), SampleY(in, series, slot, i));
}

DayCurveInputs ReadInputs() {
  DayCurveInputs in{};
  in.wholeDay = WordOf(PlantData, PlantLayout::kWholeDayFlag) == 1;
  in.sensor = HasSensor(PlantData);
  const int today = DayRingSlot(PlantData);
  // The page keeps the ring position it draws: one above 2 is written back as 0.
  constexpr PlantLayout::WordAt ring = PlantLayout::kDayRingPosition;
  if (WordOf(PlantData, ring) >= PlantLayout::kDaySlots) PlantData.SetWord(ring.block, ring.word, 0);
  in.slotOfPanel = {DaySlotBefore(today, 2), DaySlotBefore(today, 1), today};
  // SampleY divides by the full scale, so it must not be 0.
  in.fullScale = DayPowerFullScale == 0 ? 1 : DayPowerFullScale;
  // The cap holds the count to one day of 144 samples even if the clock words are out of range;
  // 10:25 is 625 minutes, or 62.5 samples.
  const std::uint32_t minutes = std::min<std::uint32_t>(60 * LoggerHour() + LoggerMinute(), 1440);
  in.samplesBegun = minutes * 144.0 / 1440.0;
  // Without this, today's curve would run on past the right border after 20:00.
  if (!in.wholeDay) in.samplesBegun = std::min(in.samplesBegun, double(kLastDaytimeSample + 1));
  return in;
}

void DrawGrid(TCanvas& c) {
  c.Pen.Color = clGray;
  c.Pen.Style = psDot;
  c.Pen.Width = 1;
  for (int k = 0; k <= 12; ++k) Line(c, kPlotLeft, kPlotBottom - kGridStep * k, kPlotRight, kPlotBottom - kGridStep * k);
  // Steps 0 and 6 are left out because they fall on the panel edges, which DrawAxes draws solid.
  for (int k = 1; k <= 5; ++k)
    for (const int e : kPanelLeft) Line(c, e + int(kHourLineStep * k), kPlotTop, e + int(kHourLineStep * k), kPlotBottom);
}

void DrawAxes(TCanvas& c) {
  // DrawGrid leaves the pen dotted. The curves set only colour and width, so they rely on the
  // solid style chosen here.
  c.Pen.Style = psSolid;
  c.Pen.Color = clBlack;
  c.Pen.Width = 2;
  c.MoveTo(kPlotLeft, kPlotTop);
  c.LineTo(kPlotLeft, kPlotBottom);
  c.LineTo(kPlotRight, kPlotBottom);
  c.Pen.Width = 1;
  for (const int x : {288, 520, 752}) Line(c, x, kPlotTop, x, kPlotBottom);
}

void DrawAxisLabels(TCanvas& c, const DayCurveInputs& in) {
  c.Font.Color = clBlack;
  const std::uint32_t s = in.fullScale;
  for (int k = 0; k <= 12; ++k) {
    const int y = kPlotBottom - kLabelRise - kGridStep * k;
    if (k == 0) c.TextOut(kPowerLabelX, y, FormatScratch("     %d", 0));
    else if (k < 12) c.TextOut(kPowerLabelX, y, PaddedNumber(std::int32_t(s / 12 * std::uint32_t(k)), 1000));
    else c.TextOut(kPowerLabelX, y, PaddedNumber(std::int32_t(s), 1000));
    if (in.sensor) c.TextOut(kIrradiationLabelX, y, FormatScratch("%d", 100 * k));
  }
  for (std::size_t panel = 0; panel < kPanelLeft.size(); ++panel) {
    // A seventh label would land one pixel from the next panel's first, so only the last panel
    // shows its closing hour, 24 or 20.
    const int labels = panel == 2 ? 7 : 6;
    for (int k = 0; k < labels; ++k) {
      const int hours = in.wholeDay ? 4 * k : 8 + 2 * k;
      c.TextOut(kPanelLeft[panel] - kTimeLabelShift + int(kHourLineStep * k), kTimeLabelY, FormatScratch("%d", hours));
    }
  }
}

void DrawLegendAndTitles(TCanvas& c, bool sensor) {
  c.Font.Height = 16;
  // The legend colours repeat the pen colours DrawDayCurve uses for the two curves; change them
  // together.
  c.Font.Color = clLime;
  c.TextOut(50, 350, "---- Gesamtleistung");
  if (sensor) {
    c.Font.Color = clYellow;
    c.TextOut(180, 350, "---- Globalstrahlung");
  }
  c.Font.Height = 24;
  c.Font.Color = clBlack;
  if (sensor) c.TextOut(260, 12, "Gesamtleistung / Globalstrahlung");
  else c.TextOut(330, 12, "Gesamtleistung");
  c.Font.Height = 20;
  c.TextOut(360, 347, "Uhrzeit");
  c.Font.Color = clBlack;
  c.Font.Height = 18;
  c.TextOut(10, 14, "[W]");
  if (sensor) c.TextOut(720, 14, "[W/qm]");
}
}  // namespace

int DaysInPreviousMonth() {
  const std::uint32_t month = LoggerMonth();
  if (month < 1 || month > 12) return 30;
  // January asks for December of the same year instead of the year before, which gives the same
  // answer since December has 31 days in every year.
  return DaysInMonth(std::uint32_t(LoggerYearWord() + 1900), month == 1 ? 12 : int(month) - 1);
}

void DrawDayDateLabels() {
  TCanvas& c = Image1.Canvas;
  const long d = LoggerDay(), mo = LoggerMonth(), year = long(LoggerYearWord()) + 1900;
  const char* format = " %d.%d.%d";
  auto label = [&](std::size_t panel, long day, long month, long y) {
    c.TextOut(kDateLabelX[panel], kDateLabelY, FormatScratch(format, int(day), int(month), int(y)));
  };
  label(2, d, mo, year);
  // With a day word of 0 the two days before cannot be worked out, so only today's label is drawn.
  if (d == 0) return;
  // The last day of the previous month: on 1 March of a leap year p is 29 and the labels read
  // 29.2. and 28.2.; on 2 March they read 1.3. and 29.2. January has its own branches because the
  // year changes too.
  const long p = DaysInPreviousMonth();
  if (d == 1 && mo == 1) {
    label(1, 31, 12, year - 1);
    label(0, 30, 12, year - 1);
  } else if (d == 1) {
    label(1, p, mo - 1, year);
    label(0, p - 1, mo - 1, year);
  } else if (d == 2 && mo == 1) {
    label(1, 1, 1, year);
    label(0, 31, 12, year - 1);
  } else if (d == 2) {
    label(1, 1, mo, year);
    label(0, p, mo - 1, year);
  } else {
    label(1, d - 1, mo, year);
    label(0, d - 2, mo, year);
  }
}

void DrawDayCurve() {
  ChartPageSetup(Image1, kBitmapCharts);
  TCanvas& c = Image1.Canvas;
  c.Pen.Color = clBlack;
  c.Pen.Width = 1;
  const DayCurveInputs in = ReadInputs();

  // Drawn before any font change below, so the dates take the font as ChartPageSetup leaves it.
  DrawDayDateLabels();
  DrawGrid(c);
  DrawAxes(c);
  DrawAxisLabels(c, in);

  c.Brush.Style = bsClear;
  c.Pen.Width = 2;
  if (in.sensor) {
    c.Pen.Color = clYellow;
    for (int panel = 0; panel < 3; ++panel) DrawCurve(c, in, Series::Irradiation, panel);
  }
  c.Pen.Color = clLime;
  for (int panel = 0; panel < 3; ++panel) DrawCurve(c, in, Series::Power, panel);

  c.Font.Height = 14;
  c.Brush.Style = bsClear;
  // The stamps need the height of 14 set above, so they come before DrawLegendAndTitles, which
  // sets heights of its own.
  DrawTimeAndDateStamps(c, kStampY);
  DrawLegendAndTitles(c, in.sensor);
}
