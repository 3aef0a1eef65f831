// The problem flags: the logger's silence on the one-second tick, the
// inverters' median rule over tables of block sequences, and the sentences
// that name each problem.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AlertRules.h"
#include "ProblemTexts.h"

namespace {
using Clock = LoggerAlert::Clock;
using std::chrono::seconds;

// Tick() returns true only at the moment the flag rises, Answer() when it clears a raised flag;
// Problem() tells the state in between. The limit is inclusive: 179 seconds are still fine, 180
// are not.
TEST(LoggerAlertTest, RaisedAfter180SilentSecondsAndClearedByTheNextAnswer) {
  const Clock::time_point t0{};
  LoggerAlert alert(t0);
  EXPECT_FALSE(alert.Tick(t0 + seconds(179)));
  EXPECT_FALSE(alert.Problem());
  EXPECT_TRUE(alert.Tick(t0 + seconds(180)));  // since start, no answer ever came
  EXPECT_TRUE(alert.Problem());
  EXPECT_FALSE(alert.Tick(t0 + seconds(181)));  // raised once
  EXPECT_TRUE(alert.Answer(t0 + seconds(200)));
  EXPECT_FALSE(alert.Problem());
  EXPECT_FALSE(alert.Tick(t0 + seconds(379)));
  // The answer at 200 restarts the count, so the next rise is due at 200 + 180 = 380.
  EXPECT_TRUE(alert.Tick(t0 + seconds(380)));  // counted from the answer
  EXPECT_FALSE(alert.Answer(t0 + seconds(381)) && alert.Problem());
}

TEST(LoggerAlertTest, RegularAnswersNeverRaiseIt) {
  const Clock::time_point t0{};
  LoggerAlert alert(t0);
  for (int s = 0; s < 3600; ++s) {
    // The answer goes in before the tick of the same second, so the longest silence a tick sees is
    // 59 seconds.
    if (s % 60 == 0) alert.Answer(t0 + seconds(s));
    ASSERT_FALSE(alert.Tick(t0 + seconds(s))) << s;
  }
}

// The input need not be sorted, an even count gives the mean of the two middle values, and an
// empty list gives 0 instead of failing.
TEST(MedianTest, OddEvenAndEmpty) {
  EXPECT_EQ(Median({}), 0);
  EXPECT_EQ(Median({5}), 5);
  EXPECT_EQ(Median({3, 1, 2}), 2);
  EXPECT_EQ(Median({10, 1, 8, 4}), 6);  // (4 + 8) / 2
}

// One block sequence: whether blocks 3, 4 and 5 came, and the inverters' power (0.1 kW).
struct Sequence {
  // False for an incomplete sequence: it neither adds to a run of low sequences nor breaks it.
  bool counts;
  std::vector<std::uint32_t> power;
};

struct AlertCase {
  const char* name;
  std::uint32_t ratedPower;  // 0.1 kWp
  int watched;               // the inverter whose flag is checked
  std::vector<Sequence> sequences;
  // One character for each sequence, so both strings in a failure message can be read step by
  // step.
  std::string flags;  // the watched flag after each sequence, '1' = problem
};

const Sequence kLow{true, {100, 100, 100, 10}};      // inverter 4 at 10 % of the median
const Sequence kMiddle{true, {100, 100, 100, 40}};   // 40 %: neither low nor well
const Sequence kHalf{true, {100, 100, 100, 50}};     // 50 %: well again
// The plant's sum decides whether it is producing: 1 + 1 + 1 + 0 = 3 is far below 5 % of 1000,
// which is 50. The flags then stay as they are and a run begun earlier is lost.
const Sequence kDark{true, {1, 1, 1, 0}};            // 0.3 kW of 100 kWp: not producing
const Sequence kLowMissed{false, {100, 100, 100, 10}};  // block 3, 4 or 5 missing

// A flag rises at the third low sequence in a row, hence "0011". In "0011100" the two values of 40
// % keep the raised flag, 50 % clears it, and the single low one after that is not enough to raise
// it again. With the median at 60, a power of 12 is 20 % and counts as low, while 17 is 28 % and
// does not; measured against the upper middle value 80 it would be only 21 %.
const AlertCase kAlertCases[] = {
    {"OnsetAfterExactlyThree", 1000, 4, {kLow, kLow, kLow, kLow}, "0011"},
    {"HysteresisClearsAtHalfTheMedian", 1000, 4, {kLow, kLow, kLow, kMiddle, kMiddle, kHalf, kLow}, "0011100"},
    {"AMiddleValueBreaksTheRun", 1000, 4, {kLow, kLow, kMiddle, kLow, kLow, kLow}, "000001"},
    {"DarkPlantNeverAlerts", 1000, 4, {kDark, kDark, kDark, kDark, kDark}, "00000"},
    {"ADarkSequenceBreaksTheRun", 1000, 4, {kLow, kLow, kDark, kLow, kLow}, "00000"},
    {"ADarkSequenceKeepsTheFlag", 1000, 4, {kLow, kLow, kLow, kDark, kHalf}, "00110"},
    {"ASequenceWithoutBlock3NeitherCountsNorBreaks", 1000, 4, {kLow, kLow, kLowMissed, kLow}, "0001"},
    {"RatedPowerZeroNoAlerts", 0, 4, {kLow, kLow, kLow, kLow}, "0000"},
    {"FewerThanThreeInverters", 1000, 2, {{true, {100, 0}}, {true, {100, 0}}, {true, {100, 0}}, {true, {100, 0}}}, "0000"},
    // Four inverters: the median is the mean of the two middle values, 60.
    {"EvenCountMedianIsTheMiddleMean", 1000, 1,
     {{true, {12, 40, 80, 100}}, {true, {12, 40, 80, 100}}, {true, {12, 40, 80, 100}}}, "001"},
    {"EvenCountMedianNotTheUpperMiddle", 1000, 1,
     {{true, {17, 40, 80, 100}}, {true, {17, 40, 80, 100}}, {true, {17, 40, 80, 100}}}, "000"},
    // 30.1 kW is exactly 5 % of 602 kWp: producing; of 604 kWp it is not.
    {"FivePercentIsProducing", 6020, 4, {{true, {100, 100, 100, 1}}, {true, {100, 100, 100, 1}}, {true, {100, 100, 100, 1}}}, "001"},
    {"JustBelowFivePercentIsDark", 6040, 4, {{true, {100, 100, 100, 1}}, {true, {100, 100, 100, 1}}, {true, {100, 100, 100, 1}}}, "000"},
};

class InverterAlertCases : public ::testing::TestWithParam<AlertCase> {};

// Builds the figures without a block image, so the rules are tested apart from the decoding. Index
// i holds inverter i + 1, and plantPower must be the sum of the powers because the producing check
// depends on it.
SequenceFigures Figures(const Sequence& s, std::uint32_t rated) {
  SequenceFigures f;
  f.counts = s.counts;
  f.ratedPower = rated;
  f.inverters = int(s.power.size());
  for (std::size_t i = 0; i < s.power.size(); ++i) {
    f.power[i] = s.power[i];
    f.plantPower += s.power[i];
  }
  return f;
}

TEST_P(InverterAlertCases, Flags) {
  const AlertCase& c = GetParam();
  InverterAlerts alerts;
  std::string flags;
  for (const Sequence& s : c.sequences) {
    // Read before Update(), which changes the flag; the comparison below needs the state on both
    // sides of the call.
    const bool before = alerts.Problem(c.watched);
    const std::vector<AlertChange> changes = alerts.Update(Figures(s, c.ratedPower));
    const bool after = alerts.Problem(c.watched);
    flags += after ? '1' : '0';
    // A change is reported exactly when the flag changed.
    const bool reported = std::any_of(changes.begin(), changes.end(),
                                      [&](const AlertChange& a) { return a.inverter == c.watched && a.problem == after; });
    // Fails both for a change that was not reported and for a report without a change. Changes of
    // inverters other than the watched one are ignored.
    EXPECT_EQ(reported, before != after) << flags;
  }
  EXPECT_EQ(flags, c.flags);
}

INSTANTIATE_TEST_SUITE_P(Rules, InverterAlertCases, ::testing::ValuesIn(kAlertCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InverterAlertsTest, FlagsOfInvertersNoLongerConfiguredAreCleared) {
  InverterAlerts alerts;
  // Three low sequences are the fewest that raise the flag of inverter 4.
  for (int i = 0; i < 3; ++i) alerts.Update(Figures(kLow, 1000));
  ASSERT_TRUE(alerts.Problem(4));
  // The same plant with three inverters, all well: inverter 4 can no longer send a good value, so
  // dropping out of the configured count has to clear it, and as a reported change.
  const std::vector<AlertChange> changes = alerts.Update(Figures({true, {100, 100, 100}}, 1000));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].inverter, 4);
  EXPECT_FALSE(changes[0].problem);
  // Down to two inverters: no inverter alerts at all.
  for (int i = 0; i < 3; ++i) alerts.Update(Figures({true, {100, 100, 10}}, 1000));
  ASSERT_TRUE(alerts.Problem(3));
  // With two inverters the rule is off altogether, yet the flag of inverter 3 must still be
  // cleared with one reported change.
  EXPECT_EQ(alerts.Update(Figures({true, {100, 0}}, 1000)).size(), 1u);
  EXPECT_FALSE(alerts.Problem(3));
}

TEST(InverterAlertsTest, FiguresOfAnImage) {
  PlantDataImage image;
  image.SetWord(5, 38, 100);
  // More than the 48 inverters there is room for; the count is cut to 48 below.
  image.SetWord(5, 37, 60);
  // The powers are spread over two blocks: word 5 of block 3 lands at index 0, word 19 of block 4
  // at index 47.
  image.SetWord(3, 5, 7);    // inverter 1
  image.SetWord(4, 19, 9);   // inverter 48
  const SequenceFigures f = SequenceFiguresOf(image, true);
  EXPECT_TRUE(f.counts);
  EXPECT_EQ(f.ratedPower, 100u);
  EXPECT_EQ(f.inverters, 48);
  EXPECT_EQ(f.power[0], 7u);
  EXPECT_EQ(f.power[47], 9u);
  // The sum over both blocks, 7 + 9.
  EXPECT_EQ(f.plantPower, 16);
}

TEST(ProblemTextsTest, RaisedAndClearedSentences) {
  const struct {
    ProblemId id;
    bool problem;
    const char* text;
    // Only the logger's raised sentence depends on it; the other rows leave the default.
    LoggerSilence silence = LoggerSilence::Silent;
  } cases[] = {
      {ProblemId::Inverter(3), true, "Wechselrichter 3 liefert deutlich weniger als die anderen"},
      {ProblemId::Inverter(3), false, "Wechselrichter 3 wieder in Ordnung"},
      {ProblemId::Logger(), true, "Datenlogger antwortet nicht"},
      {ProblemId::Logger(), true, "Datenlogger antwortet, seine Uhr steht", LoggerSilence::Stuck},
      {ProblemId::Logger(), false, "Datenlogger wieder in Ordnung"},
      {ProblemId::Performance(), true, "Anlage unter Erwartung"},
      {ProblemId::Performance(), false, "Anlage wieder in Ordnung"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ProblemText(c.id, c.problem, c.silence), c.text);
    // The key must lead back to the same problem, since open problems are restored from their keys
    // after a restart.
    EXPECT_EQ(ProblemId::FromKey(c.id.Key()), c.id);
  }
  // Numbers run from 1 to 48 without leading zeros or trailing characters, and case counts. A
  // rejected key gives no value rather than a nearby problem.
  for (const char* bad : {"", "inverter_", "inverter_0", "inverter_49", "inverter_07", "inverter_3x", "Logger"})
    EXPECT_FALSE(ProblemId::FromKey(bad)) << bad;
}
}  // namespace
