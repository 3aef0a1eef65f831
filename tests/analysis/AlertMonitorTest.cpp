// The alert monitor both programs run: the changes it reports with their
// keys, how the window dates and words them, and the logger's clock carried
// over midnight.

#include <gtest/gtest.h>

#include <sstream>

#include "AlertMonitor.h"
#include "WindowProblems.h"

namespace {
using Clock = AlertMonitor::Clock;
using std::chrono::seconds;

// Blocks 3, 4 and 5 of a producing plant of four inverters, inverter 4 at 10 %
// of the others; block 2 with the logger's date and clock.
PlantDataImage LowFourth(int hour = 12, int minute = 0) {
  PlantDataImage image;
  image.SetWord(5, 38, 1000);  // 100 kWp
  image.SetWord(5, 37, 4);
  for (int k = 1; k <= 4; ++k) image.SetWord(3, 4 + k, k == 4 ? 10 : 100);
  image.SetWord(2, 13, 21);  // 21 June 2024
  image.SetWord(2, 14, 6);
  image.SetWord(2, 15, 124);
  image.SetWord(2, 16, std::uint32_t(hour));
  image.SetWord(2, 17, std::uint32_t(minute));
  return image;
}
const std::bitset<32> kWhole = std::bitset<32>().set(2).set(3).set(4).set(5);

TEST(AlertMonitorTest, ReportsEachChangeOnceUnderItsKey) {
  const Clock::time_point t0{};
  AlertMonitor m(t0);
  EXPECT_TRUE(m.Tick(t0 + seconds(179)).empty());
  EXPECT_EQ(m.Tick(t0 + seconds(180)), (std::vector<ProblemChange>{{"logger", true}}));
  EXPECT_TRUE(m.Tick(t0 + seconds(181)).empty());
  EXPECT_EQ(m.Silence(t0 + seconds(181)), LoggerSilence::Silent);

  EXPECT_TRUE(m.Sequence(LowFourth(), kWhole).empty());
  EXPECT_TRUE(m.Sequence(LowFourth(), kWhole).empty());
  EXPECT_EQ(m.Sequence(LowFourth(), kWhole), (std::vector<ProblemChange>{{"inverter_4", true}}));
  EXPECT_EQ(m.Performance(true), (std::vector<ProblemChange>{{"performance", true}}));
  EXPECT_TRUE(m.Performance(true).empty());
  EXPECT_EQ(m.OpenProblems(), (std::vector<std::string>{"logger", "inverter_4", "performance"}));

  EXPECT_EQ(m.Answered(t0 + seconds(200)), (std::vector<ProblemChange>{{"logger", false}}));
  EXPECT_TRUE(m.Answered(t0 + seconds(260)).empty());
  EXPECT_EQ(m.Performance(false), (std::vector<ProblemChange>{{"performance", false}}));
  EXPECT_EQ(m.OpenProblems(), (std::vector<std::string>{"inverter_4"}));
}

// Another program takes most data sets: the flag rises though an answer comes
// now and then, a single won answer does not clear it, and answers every
// minute again do.
TEST(AlertMonitorTest, RareAnswersRaiseTheLoggerFlagWithoutFlapping) {
  const Clock::time_point t0{};
  AlertMonitor m(t0);
  EXPECT_TRUE(m.Answered(t0 + seconds(10)).empty());
  const auto probe = [&](int at) {
    ASSERT_TRUE(m.ProbeDue(t0 + seconds(at))) << at;
    m.ProbeSent(t0 + seconds(at));
    m.ProbeAnswered(t0 + seconds(at), 12, std::uint16_t(at / 60));
  };
  probe(70);
  probe(130);
  EXPECT_EQ(m.Tick(t0 + seconds(190)), (std::vector<ProblemChange>{{"logger", true}}));
  probe(190);
  EXPECT_EQ(m.Silence(t0 + seconds(190)), LoggerSilence::NoSync);
  EXPECT_TRUE(m.Answered(t0 + seconds(200)).empty());  // won one, the rest still taken
  EXPECT_TRUE(m.Tick(t0 + seconds(201)).empty());
  EXPECT_EQ(m.Silence(t0 + seconds(201)), LoggerSilence::NoSync);
  EXPECT_EQ(m.Answered(t0 + seconds(260)), (std::vector<ProblemChange>{{"logger", false}}));
  EXPECT_EQ(m.Silence(t0 + seconds(261)), LoggerSilence::Answering);
}

TEST(AlertMonitorTest, TheLoggersClockIsAdvancedByTheHostsTimeOverMidnight) {
  PlantDataImage image = LowFourth(23, 58);
  image.SetWord(2, 13, 31);  // 31 December 2024
  image.SetWord(2, 14, 12);
  AlertDating dating;
  const Clock::time_point t0{};
  EXPECT_FALSE(dating.At(t0));
  dating.Sequence(image, t0);
  ASSERT_TRUE(dating.LoggerTime());
  EXPECT_EQ(CalendarTimeText(*dating.At(t0 + seconds(119))), "2024-12-31T23:59");
  EXPECT_EQ(CalendarTimeText(*dating.At(t0 + seconds(120))), "2025-01-01T00:00");
}

// After a restart: what the monitor is told was open, what comes then, and
// the changes it reports along the way.
struct RestoreCase {
  const char* name;
  std::string restored;
  // Each step: 'A' a block-1 answer, 'S' ten silent minutes of ticks, 'L'/'H'/'W'/'D'
  // a sequence with inverter 4 low (10 %), halfway (40 %), well (50 %), or a dark
  // plant; 'T' a plant down to three inverters; 'P'/'N' yesterday read with/without the
  // performance problem.
  std::string steps;
  std::vector<std::string> changes;  // "key=0|1" in order
};

PlantDataImage Sequence(char step) {
  PlantDataImage image = LowFourth();
  const std::uint32_t fourth = step == 'H' ? 40 : step == 'W' ? 50 : 10;
  image.SetWord(3, 8, fourth);
  if (step == 'D')
    for (int k = 1; k <= 4; ++k) image.SetWord(3, 4 + k, 1);
  if (step == 'T') image.SetWord(5, 37, 3);
  return image;
}

const RestoreCase kRestoreCases[] = {
    {"InverterClearsAtItsFirstWellSequence", "inverter_4", "LHDW", {"inverter_4=0"}},
    {"InverterStillLowStaysRaisedWithoutANewReport", "inverter_4", "LLLLLL", {}},
    {"InverterBeyondTheConfiguredOnesClears", "inverter_4", "T", {"inverter_4=0"}},
    {"LoggerClearsAtTheFirstAnswer", "logger", "A", {"logger=0"}},
    {"LoggerStillSilentStaysRaisedWithoutANewReport", "logger", "SS", {}},
    {"PerformanceClearsWhenYesterdayIsWell", "performance", "PN", {"performance=0"}},
    {"TwoAtOnceClearEachByItsOwnRule", "inverter_4 logger", "LAW", {"logger=0", "inverter_4=0"}},
    {"AnUnknownKeyIsIgnored", "inverter_49", "LLL", {"inverter_4=1"}},
    {"NothingRestoredTheRulesAsEver", "", "LLLW", {"inverter_4=1", "inverter_4=0"}},
};

class RestoredProblems : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoredProblems, ClearByTheirOwnRules) {
  const RestoreCase& c = GetParam();
  Clock::time_point now{};
  AlertMonitor m(now);
  std::vector<std::string> keys;
  std::istringstream words(c.restored);
  for (std::string key; words >> key;) keys.push_back(key);
  m.Restore(keys);
  std::vector<std::string> changes;
  const auto take = [&](const std::vector<ProblemChange>& cs) {
    for (const ProblemChange& x : cs) changes.push_back(x.key + "=" + (x.problem ? "1" : "0"));
  };
  for (char step : c.steps) {
    now += seconds(60);
    switch (step) {
      case 'A': take(m.Answered(now)); break;
      case 'S':
        for (int s = 0; s < 600; ++s) take(m.Tick(now += seconds(1)));
        break;
      case 'P': take(m.Performance(true)); break;
      case 'N': take(m.Performance(false)); break;
      default: take(m.Sequence(Sequence(step), kWhole)); take(m.Answered(now)); break;
    }
  }
  EXPECT_EQ(changes, c.changes);
}

INSTANTIATE_TEST_SUITE_P(AfterARestart, RestoredProblems, ::testing::ValuesIn(kRestoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowProblemsTest, TheLoggersSilenceIsALineUntilTheNextAnswer) {
  const Clock::time_point t0{};
  WindowProblems problems(t0);
  EXPECT_EQ(problems.Lines(t0), "");
  // Before any sequence the logger's clock is unknown: shown, not archived.
  EXPECT_TRUE(problems.Second(std::nullopt, t0 + seconds(180)).empty());
  EXPECT_EQ(problems.Lines(t0 + seconds(180)), "Datenlogger antwortet nicht");
  EXPECT_TRUE(problems.Second(t0 + seconds(181), t0 + seconds(181)).empty());
  EXPECT_EQ(problems.Lines(t0 + seconds(181)), "");

  ArchiveRecords records;
  for (int i = 0; i < 3; ++i) problems.Sequence(LowFourth(), kWhole, t0 + seconds(200), records);
  ASSERT_EQ(records.alerts.size(), 1u);
  EXPECT_EQ(records.alerts[0].subject, "inverter_4");
  EXPECT_TRUE(records.alerts[0].problem);
  const std::vector<AlertRow> silent = problems.Second(t0 + seconds(181), t0 + seconds(361));
  ASSERT_EQ(silent.size(), 1u);
  EXPECT_EQ(silent[0].subject, "logger");
  EXPECT_EQ(problems.Lines(t0 + seconds(361)),
            "Datenlogger antwortet nicht\nWechselrichter 4 liefert deutlich weniger als die anderen");
}

TEST(YesterdayWatchTest, OnceALoggerDayAtItsSecondSequenceAndAgainAfterAFailedRead) {
  YesterdayWatch watch;
  const CalendarDate d20{2024, 6, 20}, d21{2024, 6, 21}, d22{2024, 6, 22};
  EXPECT_FALSE(watch.Sequence(d21));  // the day's first rows are still being written
  EXPECT_EQ(watch.Sequence(d21), d20);
  EXPECT_FALSE(watch.Sequence(d21));
  watch.ReadFailed();
  EXPECT_EQ(watch.Sequence(d21), d20);
  EXPECT_FALSE(watch.Sequence(d22));
  EXPECT_EQ(watch.Sequence(d22), d21);
}

TEST(WindowProblemsTest, YesterdayBelowItsExpectationIsALineUntilADayIsWellAgain) {
  const Clock::time_point t0{};
  WindowProblems problems(t0);
  ArchiveRecords records;
  problems.Sequence(LowFourth(), kWhole, t0, records);
  EXPECT_FALSE(problems.PerformanceDue());
  problems.Sequence(LowFourth(12, 1), kWhole, t0, records);
  EXPECT_EQ(problems.PerformanceDue(), (CalendarDate{2024, 6, 20}));
  problems.Performance(true);
  EXPECT_EQ(problems.Lines(t0), "Anlage unter Erwartung");
  problems.Performance(false);
  EXPECT_EQ(problems.Lines(t0), "");
  EXPECT_TRUE(records.alerts.empty());  // the archive's own figures tell it
}
}  // namespace
