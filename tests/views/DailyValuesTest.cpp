// The daily values page: summary panels, sensor panels, energy sums, the
// counter list and the status line.

#include <string>
#include <vector>

#include "ChartScales.h"
#include "PlantData.h"
#include "TestSupport.h"
#include "Unit6.h"
#include "ViewImages.h"

namespace {
// Checks the texts, fonts and panels of the daily values page, and the energy sums behind it. Most
// tests write plant data words, draw through TraceOf and compare the text found at fixed
// coordinates; the sums are also called directly, and one test reads pixels of Image6. The plant
// data is shared within a test, so a loop over cases has to set again each word that its cases
// vary. Values that depend on the rated power also need DeriveChartScales to run after word (5,
// 38) is set and before drawing.
class DailyValuesTest : public PlantTest {
 protected:
  // The table has 253 entries, in words 1333 to 1585. Index 253 would be word 1586, which is the
  // high word of counter 1's year energy.
  static void SetMonthlyEntry(int i, std::uint16_t kwh) { SetLinear16(1333 + i, kwh); }
  static void SetYearEnergyWords(int k, std::uint16_t high, std::uint16_t low) {
    SetLinear16(1584 + 2 * k, high);
    SetLinear16(1585 + 2 * k, low);
  }
};

struct Expected {
  int x, y;
  std::string text;
};

// A missing text is reported and skipped instead of ending the test, so that one run shows all
// wrong positions and no null pointer is read.
void ExpectTexts(const CanvasTrace& trace, const std::vector<Expected>& expected) {
  for (const Expected& e : expected) {
    const TraceOp* t = TextAt(trace, e.x, e.y);
    if (t == nullptr) {
      ADD_FAILURE() << "no text at " << e.x << "," << e.y << " (want \"" << e.text << "\")";
      continue;
    }
    EXPECT_EQ(t->text, e.text) << "at " << e.x << "," << e.y;
  }
}

// Labels "Z1:" to "Z48:".
int CounterLabelCount(const CanvasTrace& trace) {
  int n = 0;
  // The size check comes first, so an empty text is never indexed. The comparison adds 1 for a
  // match and 0 otherwise.
  for (const std::string& t : TextsOf(trace)) n += t.size() >= 3 && t[0] == 'Z' && t.back() == ':';
  return n;
}

// A counter count of 0 still lists counter 1. The formats differ on purpose in the expected
// strings: some whole numbers are padded to a width, as in "  0 kWh", others are not.
TEST_F(DailyValuesTest, NoDataShowsZerosInTheirFormats) {
  const CanvasTrace trace = TraceOf(DrawDailyValues);
  ASSERT_EQ(trace.ops.front().op, "load");
  EXPECT_EQ(trace.ops.front().file, "b6.bmp");
  ExpectTexts(trace, {
                         {340, 0, "Tageswerte"},
                         {150, 55, "0.0 kW"},
                         {150, 72, "0.0 kW"},
                         {127, 89, "0.0 kWh"},
                         {127, 106, "  0 kWh"},
                         {152, 123, "  0 kWh"},
                         {127, 140, "0 kWh"},
                         {127, 157, "0 kWh"},
                         {127, 174, "0 kWh"},
                         {127, 191, "0.0 kWh/kWp"},
                         {358, 55, "  0 EUR"},
                         {358, 72, "0 EUR"},
                         {358, 89, "0 EUR"},
                         {561, 55, "seit: 00/2000"},
                         {581, 72, " 0.0 Tonnen"},
                         {579, 89, "    0 l"},
                         {599, 106, "    0 m3"},
                         {42, 245, "Z1:"},
                         {70, 245, "0.0 kW/0.0 kWh/  0 kWh"},
                         {42, 488, "Hinweis:"},
                         {98, 488, "Anlage läuft!"},
                         {8, 4, "00:00"},
                         {50, 4, "00/00/0"},
                     });
  EXPECT_EQ(FindText(trace, "Globaleinstrahlung"), nullptr);
  EXPECT_EQ(TextAt(trace, 588, 181), nullptr);
  // Four panels are filled without a sensor; the sensor flag adds two more.
  EXPECT_EQ(OpsOf(trace, "fillrect").size(), 4u);
}

TEST_F(DailyValuesTest, FontsOfTitleHeadingsPanelsAndList) {
  const CanvasTrace trace = TraceOf(DrawDailyValues);
  const std::tuple<int, int, const char*, int> cases[] = {
      {340, 0, "Arial", 24},       {55, 30, "Arial", 22},        {125, 217, "Arial", 22},
      {42, 55, "Courier New", 18}, {561, 55, "Courier New", 18}, {42, 245, "Courier New", 14},
      {98, 488, "Courier New", 14}, {50, 4, "Courier New", 14},
  };
  for (const auto& [x, y, name, height] : cases) {
    const TraceOp* t = TextAt(trace, x, y);
    ASSERT_NE(t, nullptr) << x << "," << y;
    EXPECT_EQ(t->font.Name, name) << t->text;
    EXPECT_EQ(t->font.Height, height) << t->text;
    EXPECT_EQ(t->font.Color, clBlack) << t->text;
    EXPECT_EQ(t->font.Pitch, fpFixed) << t->text;
    // A clear brush leaves the panel colour visible behind the letters.
    EXPECT_EQ(t->brush.Style, bsClear) << t->text;
  }
}

TEST_F(DailyValuesTest, SensorPanelsOnlyWithSensorFlagOne) {
  // The value 2 is included because only exactly 1 turns the panels on; a test for non-zero would
  // show them for 2 as well.
  for (const std::uint32_t flag : {0u, 1u, 2u}) {
    SCOPED_TRACE(flag);
    SetWord(5, 42, flag);
    const CanvasTrace trace = TraceOf(DrawDailyValues);
    const std::vector<TraceOp> fills = OpsOf(trace, "fillrect");
    if (flag != 1) {
      EXPECT_EQ(fills.size(), 4u);
      EXPECT_EQ(FindText(trace, "max. Modultemperatur"), nullptr);
      EXPECT_EQ(FindText(trace, "--- kWh/m2"), nullptr);
      EXPECT_EQ(TextAt(trace, 588, 181), nullptr);
      continue;
    }
    // Filled temperature first; outlined irradiation first.
    ASSERT_EQ(fills.size(), 6u);
    EXPECT_EQ(fills[4].rect.Left, 523);
    EXPECT_EQ(fills[5].rect.Left, 283);
    for (const TraceOp& f : fills) EXPECT_EQ(f.brush.Color, clCream);
    std::vector<TraceOp> outlineStarts;
    for (const TraceOp& o : OpsOf(trace, "moveto")) outlineStarts.push_back(o);
    // Only a lower bound, since other lines of the page may add moveto operations after the six
    // outlines.
    ASSERT_GE(outlineStarts.size(), 6u);
    EXPECT_EQ(outlineStarts[4].x, 283);
    EXPECT_EQ(outlineStarts[5].x, 523);
    EXPECT_TRUE(HasLine(trace, 283, 171, 493, 171));
    EXPECT_TRUE(HasLine(trace, 523, 210, 523, 171));
    ExpectTexts(trace, {{310, 147, "Globaleinstrahlung"},
                        {535, 147, "max. Modultemperatur"},
                        {286, 173, "heute:"},
                        {286, 190, "Jahr:"},
                        {360, 173, "--- kWh/m2"},
                        {360, 190, "--- kWh/m2"},
                        {588, 181, "---°C"}});
  }
}

TEST_F(DailyValuesTest, IrradiationValues) {
  // The day value is in thousandths and rounded to a tenth, 4567 to 4.6; the year value is already
  // in whole kWh/m2.
  SetWord(5, 42, 1);
  SetWord(3, 81, 4567);
  SetWord(5, 45, 1100);
  ExpectTexts(TraceOf(DrawDailyValues), {{360, 173, "4.6 kWh/m2"}, {360, 190, "1100 kWh/m2"}});
}

TEST_F(DailyValuesTest, ModuleTemperatureCodes) {
  SetWord(5, 42, 1);
  // The temperature is the code minus 20, so 1 is -19 and 121 is +101. Codes 0 and 120 show dashes
  // instead of -20 and +100.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "---°C"}, {1, "- 19 °C"}, {19, "- 1 °C"}, {20, "+ 0 °C"}, {119, "+ 99 °C"}, {120, "---°C"}, {121, "+ 101 °C"},
  };
  for (const auto& [code, text] : cases) {
    SetWord(3, 85, code);
    ExpectTexts(TraceOf(DrawDailyValues), {{588, 181, text}});
  }
}

struct MonthCase {
  std::uint32_t count;
  std::int32_t month, year, total;  // without today's energy
};

// Entry i holds i + 1 kWh.
TEST_F(DailyValuesTest, MonthYearAndTotalEnergyFromTheMonthCount) {
  // Makes the sums easy to follow: 12 months give 1 + ... + 12 = 78, and with 24 months the second
  // year is 13 + ... + 24 = 222.
  for (int i = 0; i < 253; ++i) SetMonthlyEntry(i, std::uint16_t(i + 1));
  // A sum that ran one entry too far would pick up this 9999 and miss the expected 32131.
  SetLinear16(1333 + 253, 9999);  // first year-energy word, just past the table
  // Years are blocks of twelve entries counted from the start of the table. As 253 = 21 x 12 + 1,
  // the last entry is alone in its year and equals the year sum. For a count past the table, month
  // and year fall to 0, while the total stays at 253 x 254 / 2 = 32131.
  const MonthCase cases[] = {
      {0, 0, 0, 0},          {1, 1, 1, 1},
      {12, 12, 78, 78},      {13, 13, 13, 91},
      {24, 24, 222, 300},
      {253, 253, 253, 32131},  // the last entry starts a year slot of its own
      {300, 0, 0, 32131},      // past the table: the sums stop at its last entry
      {65535, 0, 0, 32131},
  };
  for (const MonthCase& c : cases) {
    SCOPED_TRACE(c.count);
    SetWord(2, 24, c.count);
    // Today's energy is in hundredths and is cut before it is added: 1234 adds 12, not 12.34.
    for (const std::int32_t today : {0, 1234}) {
      SetWord(3, 41, std::uint32_t(today));
      EXPECT_EQ(MonthEnergy(), c.month + today / 100);
      EXPECT_EQ(YearEnergy(), c.year + today / 100);
      EXPECT_EQ(TotalEnergy(), c.total + today / 100);
    }
  }
}

TEST_F(DailyValuesTest, TodaysEnergyAddsWholeKilowattHours) {
  SetWord(2, 24, 13);
  SetMonthlyEntry(11, 100);
  SetMonthlyEntry(12, 200);
  // The first and last counter are used to show that the sum spans all 48: 10.00 + 2.34 = 12.34
  // kWh. Month 13 opens a new year, so month and year are both 200 + 12, while the total also
  // includes the 100. The yield is 12.34 / 10 kWp, shown as 1.2.
  SetWord(3, 41, 1000);  // counter 1: 10.00 kWh
  SetWord(4, 7, 234);    // counter 48: 2.34 kWh
  SetWord(5, 38, 100);   // 10 kWp
  // Has to follow the rated power word above, because the scale for the yield per kWp is derived
  // from it.
  DeriveChartScales();
  ExpectTexts(TraceOf(DrawDailyValues), {{127, 89, "12.3 kWh"},
                                         {127, 140, "212 kWh"},
                                         {127, 157, "212 kWh"},
                                         {127, 174, "312 kWh"},
                                         {127, 191, "1.2 kWh/kWp"}});
}

TEST_F(DailyValuesTest, PowerAndEnergyValues) {
  // Counters 1 and 48 add up to 1123 tenths, shown as 112.3 kW. The two energies are tenths
  // rounded with halves going up: 235 becomes 24 and 65535 becomes 6554.
  SetWord(3, 5, 123);    // counter 1
  SetWord(4, 19, 1000);  // counter 48
  SetWord(2, 12, 456);
  SetWord(5, 1, 235);
  SetWord(5, 2, 65535);
  ExpectTexts(TraceOf(DrawDailyValues),
              {{150, 55, "112.3 kW"}, {150, 72, "45.6 kW"}, {127, 106, " 24 kWh"}, {152, 123, "6554 kWh"}});
  // A snapshot may hold any 32-bit value: the day's maximum is read signed.
  PlantData.Area32[12] = 0xFFFFFFF6u;
  ExpectTexts(TraceOf(DrawDailyValues), {{150, 72, "-1.0 kW"}});
}

// The tariff is in cents per kWh, so energy x tariff / 100 gives euros, cut to whole ones: 12.34 x
// 50 is 617 cents and shows as 6.
struct MoneyCase {
  std::uint32_t tariff;
  std::uint16_t monthEntry;  // every entry of the table
  std::uint32_t monthCount;
  std::uint32_t today;       // 0.01 kWh, counter 1
  const char* todayMoney;
  std::string yearMoney, totalMoney;
};

TEST_F(DailyValuesTest, MoneyValues) {
  const MoneyCase cases[] = {
      {0, 500, 24, 1234, "  0 EUR", "0 EUR", "0 EUR"},
      // 12.34 kWh at 50 ct; year (12 x 500 + 12) x 50 / 100; total (24 x 500 + 12) x 50 / 100.
      {50, 500, 24, 1234, "  6 EUR", "3006 EUR", "6006 EUR"},
      // Largest words: the products exceed 32 bits.
      {65535, 65535, 253, 0, "  0 EUR", std::to_string(65535LL * 65535 / 100) + " EUR",
       std::to_string(65535LL * (65535LL * 253) / 100) + " EUR"},
  };
  for (const MoneyCase& c : cases) {
    SCOPED_TRACE(c.tariff);
    SetWord(5, 13, c.tariff);
    // Refills the whole table, as the money for the year and for the total depends on many entries
    // of it. With 253 months the year consists of one entry, with 24 months of twelve.
    for (int i = 0; i < 253; ++i) SetMonthlyEntry(i, c.monthEntry);
    SetWord(2, 24, c.monthCount);
    SetWord(3, 41, c.today);
    ExpectTexts(TraceOf(DrawDailyValues), {{358, 55, c.todayMoney}, {358, 72, c.yearMoney}, {358, 89, c.totalMoney}});
  }
}

TEST_F(DailyValuesTest, EnvironmentAndStartDate) {
  // With one month recorded and nothing produced today, the month, year and total energies are all
  // 10680 kWh.
  SetWord(2, 24, 1);
  SetMonthlyEntry(0, 10680);
  SetWord(5, 35, 4);
  SetWord(5, 36, 9);
  ExpectTexts(TraceOf(DrawDailyValues),
              {{561, 55, "seit: 04/2009"}, {581, 72, " 7.5 Tonnen"}, {579, 89, " 1000 l"}, {599, 106, "  932 m3"}});
}

struct ListCase {
  std::uint32_t n;
  int listed;
  std::vector<Expected> labels;
};

TEST_F(DailyValuesTest, CounterListRowsAndColumns) {
  // Three columns start at x 42, 274 and 515. Rows are 20 pixels apart for up to 25 counters and
  // 14 from 26 on, so Z25 in the ninth row moves from 245 + 8 x 20 = 405 to 245 + 8 x 14 = 357.
  // The list has at least 1 and at most 48 counters.
  const ListCase cases[] = {
      {0, 1, {{42, 245, "Z1:"}}},
      {1, 1, {{42, 245, "Z1:"}}},
      {2, 2, {{42, 245, "Z1:"}, {274, 245, "Z2:"}}},
      {4, 4, {{515, 245, "Z3:"}, {42, 265, "Z4:"}}},
      {25, 25, {{42, 405, "Z25:"}}},
      {26, 26, {{42, 357, "Z25:"}, {274, 357, "Z26:"}}},
      {60, 48, {{515, 455, "Z48:"}}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.n);
    SetWord(5, 37, c.n);
    const CanvasTrace trace = TraceOf(DrawDailyValues);
    EXPECT_EQ(CounterLabelCount(trace), c.listed);
    ExpectTexts(trace, c.labels);
    // Values 28 pixels right of their label.
    for (const Expected& e : c.labels) EXPECT_NE(TextAt(trace, e.x + 28, e.y), nullptr) << e.text;
    // The status line stands in the same place whatever the list's length.
    ExpectTexts(trace, {{42, 488, "Hinweis:"}});
  }
}

// Values are rounded here: 45.67 shows as 45.7, and the largest year energy, 42949672.95 kWh, as
// 42949673, where the year energy bars show 42949672.
TEST_F(DailyValuesTest, CounterValuesText) {
  SetWord(5, 37, 2);
  SetWord(3, 5, 123);
  SetWord(3, 41, 4567);
  SetYearEnergyWords(1, 1, 2);        // 65538: 655.38 kWh
  SetYearEnergyWords(2, 0xFFFF, 0xFFFF);
  SetWord(4, 19, 7);                  // counter 48: not listed
  ExpectTexts(TraceOf(DrawDailyValues),
              {{70, 245, "12.3 kW/45.7 kWh/655 kWh"}, {302, 245, "0.0 kW/0.0 kWh/42949673 kWh"}});
}

// The field d is the number of the deviating counter, with 0 for none, and n is the counter count
// word.
struct HintCase {
  std::uint32_t today;  // 0.01 kWh
  std::uint32_t d;
  std::uint32_t n;
  bool hint;
};

TEST_F(DailyValuesTest, DeviationHint) {
  SetWord(5, 38, 100);  // 10 kWp
  // Derives RatedPowerScale from the 10 kWp set above; the limit for the hint depends on it.
  DeriveChartScales();
  ASSERT_EQ(RatedPowerScale, 1000.0f);
  // The hint needs a value above 11.0: 110 / 1000 x 100 is exactly 11.0 and gives none, 111 gives
  // 11.1. The counter must also lie between 1 and the count, and never above 48.
  const HintCase cases[] = {
      {110, 3, 5, false},  // exactly 11.0
      {111, 3, 5, true},  {111, 0, 5, false}, {111, 5, 5, true},
      {111, 6, 5, false}, {65535, 49, 60, false},  // no counter 49, whatever the count word says
      {65535, 48, 60, true},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.today << " d " << c.d << " n " << c.n);
    SetWord(3, 41, c.today);
    SetWord(3, 75, c.d);
    SetWord(5, 37, c.n);
    const std::string text =
        c.hint ? "Abweichung Z1/Z" + std::to_string(c.d) +
                     " evt.durch witterungsbedingte Einflüsse(trübe Tage,Schnee,Teilverschattung)"
               : "Anlage läuft!";
    ExpectTexts(TraceOf(DrawDailyValues), {{98, 488, text}});
  }
}

// Pixels where the drawing order matters: cream panels under grey outlines.
TEST_F(DailyValuesTest, PanelsAreFilledAndOutlined) {
  // Drawn without a trace, because a pixel shows what ended up on top, which a list of operations
  // does not tell directly.
  DrawDailyValues();
  EXPECT_EQ(PixelRgb(Image6, 245, 205), Rgb(clCream));
  EXPECT_EQ(PixelRgb(Image6, 728, 495), Rgb(clCream));
  EXPECT_EQ(PixelRgb(Image6, 40, 150), Rgb(clGray));
  EXPECT_EQ(PixelRgb(Image6, 733, 500), Rgb(clGray));
  EXPECT_EQ(PixelRgb(Image6, 400, 500), Rgb(clGray));
  // This point lies inside the area that the irradiation panel fills when the sensor flag is 1.
  EXPECT_NE(PixelRgb(Image6, 400, 190), Rgb(clCream));  // no irradiation panel without a sensor
}
}  // namespace
