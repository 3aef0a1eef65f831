// The alert monitor both programs run: the changes it reports with their
// keys, how the window dates and words them, and the logger's clock carried
// over midnight.

#include <gtest/gtest.h>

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
  // Words 5 to 8 of block 3 become 100, 100, 100 and 10, one for each of the four inverters.
  for (int k = 1; k <= 4; ++k) image.SetWord(3, 4 + k, k == 4 ? 10 : 100);
  image.SetWord(2, 13, 21);  // 21 June 2024
  image.SetWord(2, 14, 6);
  // The year counts from 1900: 1900 + 124 = 2024.
  image.SetWord(2, 15, 124);
  image.SetWord(2, 16, std::uint32_t(hour));
  image.SetWord(2, 17, std::uint32_t(minute));
  return image;
}
// The bits of the four blocks that LowFourth fills, 2 to 5, so that the monitor takes the sequence
// as complete.
const std::bitset<32> kWhole = std::bitset<32>().set(2).set(3).set(4).set(5);

// One monitor runs through the whole test, so each step builds on the state the earlier ones left.
// The times are passed in, and nothing really waits.
TEST(AlertMonitorTest, ReportsEachChangeOnceUnderItsKey) {
  const Clock::time_point t0{};
  AlertMonitor m(t0);
  // Pins the limit: 179 seconds without an answer are still fine, 180 are a problem, and at 181
  // the same problem is not reported again.
  EXPECT_TRUE(m.Tick(t0 + seconds(179)).empty());
  EXPECT_EQ(m.Tick(t0 + seconds(180)), (std::vector<ProblemChange>{{"logger", true}}));
  EXPECT_TRUE(m.Tick(t0 + seconds(181)).empty());
  EXPECT_EQ(m.Silence(t0 + seconds(181)), LoggerSilence::Silent);

  // A low inverter is reported only at the third sequence in a row that shows it; the first two
  // give no change.
  EXPECT_TRUE(m.Sequence(LowFourth(), kWhole).empty());
  EXPECT_TRUE(m.Sequence(LowFourth(), kWhole).empty());
  EXPECT_EQ(m.Sequence(LowFourth(), kWhole), (std::vector<ProblemChange>{{"inverter_4", true}}));
  EXPECT_EQ(m.Performance(true), (std::vector<ProblemChange>{{"performance", true}}));
  EXPECT_TRUE(m.Performance(true).empty());
  // The three sequences have not closed "logger"; that takes the call of Answered below.
  EXPECT_EQ(m.OpenProblems(), (std::vector<std::string>{"logger", "inverter_4", "performance"}));

  EXPECT_EQ(m.Answered(t0 + seconds(200)), (std::vector<ProblemChange>{{"logger", false}}));
  EXPECT_TRUE(m.Answered(t0 + seconds(260)).empty());
  EXPECT_EQ(m.Performance(false), (std::vector<ProblemChange>{{"performance", false}}));
  EXPECT_EQ(m.OpenProblems(), (std::vector<std::string>{"inverter_4"}));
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
  // The logger's clock read 23:58 at t0. After 119 seconds it is 23:59:59, cut to 23:59; one
  // second more turns the day, the month and the year.
  EXPECT_EQ(CalendarTimeText(*dating.At(t0 + seconds(119))), "2024-12-31T23:59");
  EXPECT_EQ(CalendarTimeText(*dating.At(t0 + seconds(120))), "2025-01-01T00:00");
}

TEST(WindowProblemsTest, TheLoggersSilenceIsALineUntilTheNextAnswer) {
  const Clock::time_point t0{};
  WindowProblems problems(t0);
  EXPECT_EQ(problems.Lines(t0), "");
  // Before any sequence the logger's clock is unknown: shown, not archived.
  EXPECT_TRUE(problems.Second(std::nullopt, t0 + seconds(180)).empty());
  EXPECT_EQ(problems.Lines(t0 + seconds(180)), "Datenlogger antwortet nicht");
  // An answer at 181 takes the line away, again without a row for the archive.
  EXPECT_TRUE(problems.Second(t0 + seconds(181), t0 + seconds(181)).empty());
  EXPECT_EQ(problems.Lines(t0 + seconds(181)), "");

  ArchiveRecords records;
  // Only the third sequence makes the inverter a problem, hence exactly one alert from three
  // calls.
  for (int i = 0; i < 3; ++i) problems.Sequence(LowFourth(), kWhole, t0 + seconds(200), records);
  ASSERT_EQ(records.alerts.size(), 1u);
  EXPECT_EQ(records.alerts[0].subject, "inverter_4");
  EXPECT_TRUE(records.alerts[0].problem);
  // The silence counts from the last answer, 361 - 181 = 180 seconds, and not from the sequences
  // at 200, which would give only 161. A sequence has set the clock by now, so this time there is
  // a row to archive.
  const std::vector<AlertRow> silent = problems.Second(t0 + seconds(181), t0 + seconds(361));
  ASSERT_EQ(silent.size(), 1u);
  EXPECT_EQ(silent[0].subject, "logger");
  // The logger's line stands first although the inverter's problem began earlier.
  EXPECT_EQ(problems.Lines(t0 + seconds(361)),
            "Datenlogger antwortet nicht\nWechselrichter 4 liefert deutlich weniger als die anderen");
}
}  // namespace
