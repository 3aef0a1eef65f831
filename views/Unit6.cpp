/*
 * Draws the daily values page on Image6 from the live plant data, and works out the plant's power
 * and its month, year and total energy. DrawDailyValues runs the steps in a fixed order:
 * background, panels, headings, summary figures, counter list, status line, stamps. The helpers
 * share one canvas and leave their brush and font settings behind for the next step, so reordering
 * them changes the look of later text. Positions come from the constant tables at the top, where
 * labels and values are separate arrays paired by index. The sensor flag decides whether the
 * irradiation and temperature parts appear.
 */
#include "Unit6.h"

#include <algorithm>
#include <array>

#include "ChartPage.h"
#include "ChartScales.h"
#include "CounterControls.h"
#include "PlantData.h"
#include "PlantFigures.h"
#include "PlantTables.h"
#include "ViewImages.h"

namespace {
struct Point {
  int x, y;
};
struct Label {
  int x, y;
  const char* text;
};

// Panels: fill and outline (left, top, right, bottom).
constexpr TRect kPowerPanel{40, 55, 250, 210};
constexpr TRect kMoneyPanel{283, 55, 493, 130};
constexpr TRect kEnvironmentPanel{523, 55, 733, 130};
constexpr TRect kListPanel{40, 243, 733, 500};
constexpr TRect kIrradiationPanel{283, 171, 493, 210};  // with a sensor only
constexpr TRect kTemperaturePanel{523, 171, 733, 210};  // with a sensor only
constexpr std::array<TRect, 4> kAlwaysPanels{kPowerPanel, kMoneyPanel, kEnvironmentPanel, kListPanel};

constexpr Label kTitle{340, 0, "Tageswerte"};
constexpr std::array<Label, 3> kUpperHeadings{{
    {55, 30, "Leistung/elek. Energie"},
    {320, 30, "Ausgaben [Euro]"},
    {565, 30, "Umweltbelastung"},
}};
constexpr std::array<Label, 2> kSensorHeadings{{
    {310, 147, "Globaleinstrahlung"},
    {535, 147, "max. Modultemperatur"},
}};
constexpr Label kListHeading{125, 217, "Zählernummer: aktuelle Leistung/Tagesverbrauch/Jahresverbrauch"};

// Power and energy panel; values do not share one column.
constexpr std::array<Label, 9> kPowerLabels{{
    {42, 55, "akt.Leist:"}, {42, 72, "max.Leist:"}, {42, 89, "heute:"},
    {42, 106, "gestern:"},  {42, 123, "vorgestern:"}, {42, 140, "Monat:"},
    {42, 157, "Jahr:"},     {42, 174, "gesamt:"},   {42, 191, "Ertrag:"},
}};
// Row numbers into kPowerValues, in the order of kPowerLabels. A new row has to go in at the same
// place in all three, or values end up beside the wrong label.
enum PowerRow { kNow, kMaxToday, kToday, kYesterday, kDayBefore, kMonth, kYear, kTotal, kYield };
constexpr std::array<Point, 9> kPowerValues{{
    {150, 55}, {150, 72}, {127, 89}, {127, 106}, {152, 123}, {127, 140}, {127, 157}, {127, 174}, {127, 191},
}};

constexpr std::array<Label, 3> kMoneyLabels{{{286, 55, "heute:"}, {286, 72, "Jahr:"}, {286, 89, "gesamt:"}}};
constexpr std::array<Point, 3> kMoneyValues{{{358, 55}, {358, 72}, {358, 89}}};

constexpr Point kStartDate{561, 55};
constexpr std::array<Label, 3> kEnvironmentLabels{{{525, 72, "CO2:"}, {525, 89, "Öl:"}, {525, 106, "Erdgas:"}}};
constexpr std::array<Point, 3> kEnvironmentValues{{{581, 72}, {579, 89}, {599, 106}}};

constexpr std::array<Label, 2> kIrradiationLabels{{{286, 173, "heute:"}, {286, 190, "Jahr:"}}};
constexpr std::array<Point, 2> kIrradiationValues{{{360, 173}, {360, 190}}};
constexpr Point kTemperature{588, 181};

// Counter list: three columns of label and values.
constexpr std::array<int, 3> kListLabelX{42, 274, 515};
constexpr std::array<int, 3> kListValuesX{70, 302, 543};
constexpr int kListTop = 245;
constexpr int kWidePitch = 20;
constexpr int kNarrowPitch = 14;      // for more than 25 counters
// 25 counters fill nine rows, the last at 245 + 8 x 20 = 405. 48 counters need sixteen rows: the
// narrow pitch puts the last at 245 + 15 x 14 = 455, still above the status line at 488, while the
// wide pitch would put it at 545.
constexpr int kWidePitchMaxCount = 25;
constexpr Label kStatusLabel{42, 488, "Hinweis:"};
constexpr Point kStatusText{98, 488};
constexpr double kHintYield = 11.0;   // 0.11 kWh per kWp today before a deviation means anything

constexpr int kStampY = 4;

// Environmental factors per kWh.
constexpr double kCo2KgPerKwh = 0.7;
constexpr double kTonnesPerKg = 0.001;
constexpr double kOilLitresPerKwh = 0.09363295880149813;  // 1 / 10.68
constexpr double kGasCubicMetresPerKwh = 0.08726003490401396;  // 1 / 11.46

// Temperature code: degrees + 20; 0 and 120 carry no value.
constexpr std::uint32_t kTemperatureOffset = 20;
constexpr std::uint32_t kNoTemperature = 120;

// TodayEnergy counts in 0.01 kWh and the integer division drops the fraction, so 1299 gives 12
// kWh. Month, year and total energy add this value and can therefore trail the exact sum by just
// under 1 kWh.
std::int32_t TodayKwh() { return TodayEnergy() / 100; }

void Text(TCanvas& c, Point at, const std::string& text) { c.TextOut(at.x, at.y, text); }
void Text(TCanvas& c, const Label& label) { c.TextOut(label.x, label.y, label.text); }
template <std::size_t N>
void Texts(TCanvas& c, const std::array<Label, N>& labels) {
  for (const Label& l : labels) Text(c, l);
}

void FillPanel(TCanvas& c, const TRect& r) { c.FillRect(r); }

void OutlinePanel(TCanvas& c, const TRect& r) {
  c.MoveTo(r.Left, r.Top);
  c.LineTo(r.Right, r.Top);
  c.LineTo(r.Right, r.Bottom);
  c.LineTo(r.Left, r.Bottom);
  c.LineTo(r.Left, r.Top);
}

// Has to run before the figures are written, because a later fill would cover them.
void DrawPanels(TCanvas& c, bool sensor) {
  c.Brush.Color = clCream;
  c.Brush.Style = bsSolid;
  for (const TRect& r : kAlwaysPanels) FillPanel(c, r);
  if (sensor) {
    FillPanel(c, kTemperaturePanel);
    FillPanel(c, kIrradiationPanel);
  }
  c.Pen.Color = clGray;
  c.Pen.Width = 1;
  for (const TRect& r : kAlwaysPanels) OutlinePanel(c, r);
  if (sensor) {
    OutlinePanel(c, kIrradiationPanel);
    OutlinePanel(c, kTemperaturePanel);
  }
}

void DrawHeadings(TCanvas& c, bool sensor) {
  c.Font.Color = clBlack;
  c.Font.Pitch = fpFixed;
  // With a clear brush, text is written without a background box, so the cream panels stay visible
  // behind it. DrawSummary and DrawCounterList set no brush and depend on this.
  c.Brush.Style = bsClear;
  c.Font.Name = "Arial";
  c.Font.Height = 24;
  Text(c, kTitle);
  c.Font.Height = 22;
  Texts(c, kUpperHeadings);
  if (sensor) Texts(c, kSensorHeadings);
  Text(c, kListHeading);
}

// Turns the logger's code into signed text: 45 gives "+ 25 °C", 15 gives "- 5 °C" and 20 gives "+
// 0 °C".
const std::string& ModuleTemperatureText() {
  const std::uint32_t code = WordOf(PlantData, PlantLayout::kModuleTemperature);
  if (code == 0 || code == kNoTemperature) return FormatScratch("---°C");
  // The code is unsigned, so it is compared first and the smaller number is subtracted from the
  // larger; 15 - 20 would wrap to a huge value.
  if (code < kTemperatureOffset) return FormatScratch("- %d °C", int(kTemperatureOffset - code));
  return FormatScratch("+ %d °C", int(code - kTemperatureOffset));
}

// Writes in the font DrawSummary has set. Today's irradiation is stored in thousandths of a kWh/m2
// (4567 shows as 4.6), the year's in whole kWh/m2. A stored 0 counts as no reading and shows
// dashes.
void DrawSensorPanels(TCanvas& c) {
  Texts(c, kIrradiationLabels);
  const std::uint32_t today = WordOf(PlantData, PlantLayout::kTodayIrradiation);
  const std::uint32_t year = WordOf(PlantData, PlantLayout::kYearIrradiation);
  Text(c, kIrradiationValues[0], today == 0 ? FormatScratch("--- kWh/m2") : FormatScratch("%3.1f kWh/m2", today * 0.001));
  Text(c, kIrradiationValues[1], year == 0 ? FormatScratch("--- kWh/m2") : FormatScratch("%d kWh/m2", int(year)));
  Text(c, kTemperature, ModuleTemperatureText());
}

void DrawSummary(TCanvas& c, bool sensor) {
  c.Font.Name = "Courier New";
  c.Font.Height = 18;
  const std::int32_t today = TodayEnergy();
  const std::int32_t year = YearEnergy();
  const std::int32_t total = TotalEnergy();
  const std::uint32_t tariff = WordOf(PlantData, PlantLayout::kTariff);

  Texts(c, kPowerLabels);
  Text(c, kPowerValues[kToday], FormatScratch("%3.1f kWh", today * 0.01));
  Text(c, kPowerValues[kYesterday], FormatScratch("%3.0f kWh", WordOf(PlantData, PlantLayout::kYesterdayEnergy) * 0.1));
  Text(c, kPowerValues[kDayBefore], FormatScratch("%3.0f kWh", WordOf(PlantData, PlantLayout::kDayBeforeEnergy) * 0.1));
  Text(c, kPowerValues[kMonth], FormatScratch("%d kWh", MonthEnergy()));
  Text(c, kPowerValues[kYear], FormatScratch("%d kWh", year));
  Text(c, kPowerValues[kTotal], FormatScratch("%d kWh", total));
  // RatedPowerScale is the rated power in 0.01 kWp, which the factor 100 cancels. With today at
  // 2500 (25 kWh) and a scale of 500 (5 kWp) this gives 25 x 100 / 500 = 5.0 kWh/kWp.
  Text(c, kPowerValues[kYield], FormatScratch("%3.1f kWh/kWp", today * 0.01 * 100 / double(RatedPowerScale)));

  Texts(c, kMoneyLabels);
  Text(c, kPowerValues[kNow], FormatScratch("%3.1f kW", PlantPower() * 0.1));
  // The day's maximum power is read as a signed slot.
  Text(c, kPowerValues[kMaxToday], FormatScratch("%3.1f kW", std::int32_t(WordOf(PlantData, PlantLayout::kMaxPowerToday)) * 0.1));

  // 64-bit products: a full year at the highest tariff exceeds 32 bits.
  Text(c, kMoneyValues[0], FormatScratch("%3.0f EUR", today * 0.01 * tariff * 0.01));
  // The tariff is in hundredths of a euro per kWh, and the division cuts off the cents instead of
  // rounding: 1234 kWh at 43 gives 53062 / 100 = 530 EUR. Today's amount above is computed in
  // floating point and rounded by its format.
  Text(c, kMoneyValues[1], FormatScratch("%lld EUR", static_cast<long long>(std::int64_t(year) * tariff / 100)));
  Text(c, kMoneyValues[2], FormatScratch("%lld EUR", static_cast<long long>(std::int64_t(tariff) * total / 100)));

  // The stored year has two digits and the format puts 20 in front, so month 3 and year 7 read
  // "seit: 03/2007".
  Text(c, kStartDate, FormatScratch("seit: %02d/20%02d", int(WordOf(PlantData, PlantLayout::kRecordingStartMonth)), int(WordOf(PlantData, PlantLayout::kRecordingStartYear))));
  Texts(c, kEnvironmentLabels);
  // For a total of 10000 kWh the three lines show 7.0 tonnes of CO2, 936 l of oil and 873 m3 of
  // gas.
  Text(c, kEnvironmentValues[0], FormatScratch("%4.1f Tonnen", total * kCo2KgPerKwh * kTonnesPerKg));
  Text(c, kEnvironmentValues[1], FormatScratch("%5.0f l", total * kOilLitresPerKwh));
  Text(c, kEnvironmentValues[2], FormatScratch("%5.0f m3", total * kGasCubicMetresPerKwh));

  if (sensor) DrawSensorPanels(c);
}

// Z1 is listed even with no counter configured.
void DrawCounterList(TCanvas& c) {
  c.Font.Height = 14;
  c.Font.Color = clBlack;
  const int n = ConfiguredCounters();
  const int pitch = n > kWidePitchMaxCount ? kNarrowPitch : kWidePitch;
  const int last = std::max(n, 1);
  int y = kListTop;
  for (int k = 1; k <= last; ++k) {
    // Counters run across the columns before going down: Z1 to Z3 share the first row and Z4
    // starts the second at the left. That is why y moves on only after each third counter.
    const std::size_t column = std::size_t((k - 1) % 3);
    c.TextOut(kListLabelX[column], y, FormatScratch("Z%d:", k));
    c.TextOut(kListValuesX[column], y,
              FormatScratch("%3.1f kW/%3.1f kWh/%3.0f kWh", CounterPower(k) * 0.1, CounterDayEnergy(k) * 0.01,
                            CounterYearEnergy[std::size_t(k - 1)] * 0.01));
    if (k % 3 == 0) y += pitch;
  }
}

// The logger names a counter that deviates from Z1; it is shown only for a
// configured counter and once today's yield is high enough to judge by.
void DrawStatusLine(TCanvas& c) {
  Text(c, kStatusLabel);
  const std::uint32_t d = WordOf(PlantData, PlantLayout::kDeviatingCounter);
  // Same yield as in the summary but 100 times larger, to match kHintYield. At a scale of 500, a
  // today value of 55 (0.55 kWh) gives exactly 11 and still shows the normal text; 56 gives 11.2
  // and lets the hint through. Widening to 64 bits keeps the product with 100 from overflowing.
  const double yield = double(std::int64_t(TodayEnergy()) * 100) / double(RatedPowerScale);
  if (d >= 1 && d <= std::uint32_t(ConfiguredCounters()) && yield > kHintYield)
    Text(c, kStatusText,
         FormatScratch("Abweichung Z1/Z%d evt.durch witterungsbedingte Einflüsse(trübe Tage,Schnee,Teilverschattung)",
                       int(d)));
  else
    Text(c, kStatusText, FormatScratch("Anlage läuft!"));
}
}  // namespace

// Passes the live PlantData to the overload that sums a given data image.
std::int64_t PlantPower() { return PlantPower(PlantData); }
std::int32_t MonthEnergy() { return MonthTableEnergy(PlantData) + TodayKwh(); }
std::int32_t YearEnergy() { return YearTableEnergy(PlantData) + TodayKwh(); }
std::int32_t TotalEnergy() { return TotalTableEnergy(PlantData) + TodayKwh(); }

void DrawDailyValues() {
  LoadPageBackground(Image6, kBitmapTables);
  TCanvas& c = Image6.Canvas;
  // Read once, so that panels, headings and values agree on whether the sensor parts are drawn.
  const bool sensor = HasSensor(PlantData);
  DrawPanels(c, sensor);
  DrawHeadings(c, sensor);
  DrawSummary(c, sensor);
  // The counter list reads CounterYearEnergy, so building it after the list would print the
  // figures of an earlier build.
  BuildCounterYearEnergy();
  DrawCounterList(c);
  DrawStatusLine(c);
  DrawTimeAndDateStamps(c, kStampY);
}
