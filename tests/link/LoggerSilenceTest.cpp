// Telling the logger's silences apart from the block-2 probes and its clock.
#include <gtest/gtest.h>

#include <string>

#include "LoggerSilence.h"

namespace {
using Clock = LoggerSilenceWatch::Clock;
using std::chrono::seconds;

const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);

// A probe answer at second `at` showing the logger's clock hour:minute, or -1
// for a probe left unanswered.
struct Probe {
  int at;
  int minute;
};

struct SilenceCase {
  const char* name;
  int lastSync;                 // second of the last block-1 answer (0: at the start)
  std::vector<Probe> probes;    // probes sent and their answers
  int now;
  LoggerSilence kind;
};

const SilenceCase kCases[] = {
    {"answering_recently", 0, {}, 179, LoggerSilence::Answering},
    {"silent_without_probes_answered", 0, {{60, -1}, {120, -1}, {180, -1}}, 180, LoggerSilence::Silent},
    {"no_sync_clock_moves", 0, {{60, 1}, {120, 2}, {180, 3}}, 181, LoggerSilence::NoSync},
    {"stuck_clock_stands", 0, {{60, 7}, {120, 7}, {180, 7}}, 181, LoggerSilence::Stuck},
    {"stands_then_moves_is_no_sync", 0, {{60, 7}, {120, 7}, {180, 8}}, 181, LoggerSilence::NoSync},
    {"probes_stopped_answering", 0, {{60, 1}, {120, 2}, {180, -1}, {240, -1}, {300, -1}}, 301,
     LoggerSilence::Silent},
    {"answer_ends_the_silence", 200, {{60, 1}, {120, 2}}, 300, LoggerSilence::Answering},
};

class SilenceTable : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(SilenceTable, Kind) {
  const SilenceCase& c = GetParam();
  LoggerSilenceWatch watch(t0);
  for (const Probe& p : c.probes) {
    ASSERT_TRUE(watch.ProbeDue(t0 + seconds(p.at))) << p.at;
    watch.ProbeSent(t0 + seconds(p.at));
    if (p.minute >= 0) watch.ProbeAnswered(t0 + seconds(p.at), 12, std::uint16_t(p.minute));
  }
  // In these rows a block-1 answer comes after the probes.
  if (c.lastSync > 0) watch.SyncAnswered(t0 + seconds(c.lastSync));
  EXPECT_EQ(watch.Kind(t0 + seconds(c.now)), c.kind);
}

INSTANTIATE_TEST_SUITE_P(LoggerSilence, SilenceTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program asks block 1 every 100 ms: the service wins a data set now
// and then, and its probes between show the logger's clock moving on.
TEST(LoggerSilence, RareAnswersWhileTheClockMovesAreNoSyncWithinTheSilenceSpan) {
  LoggerSilenceWatch watch(t0);
  watch.SyncAnswered(t0 + seconds(10));
  watch.ClockSeen(12, 0);
  for (int at : {70, 130, 190}) {
    watch.ProbeSent(t0 + seconds(at));
    watch.ProbeAnswered(t0 + seconds(at), 12, std::uint16_t(at / 60));
  }
  EXPECT_EQ(watch.Kind(t0 + seconds(190)), LoggerSilence::NoSync);
  // The service wins one data set: still the only answer within the span.
  watch.SyncAnswered(t0 + seconds(200));
  EXPECT_EQ(watch.Kind(t0 + seconds(200)), LoggerSilence::NoSync);
  EXPECT_EQ(watch.Kind(t0 + seconds(259)), LoggerSilence::NoSync);
  // Every minute's answer comes again: two within the span end it.
  watch.SyncAnswered(t0 + seconds(260));
  EXPECT_EQ(watch.Kind(t0 + seconds(260)), LoggerSilence::Answering);

  // A logger answering every minute with a late answer now and then stays answering.
  LoggerSilenceWatch steady(t0);
  for (int s = 0; s <= 600; s += 60) steady.SyncAnswered(t0 + seconds(s == 300 ? 301 : s));
  steady.ProbeSent(t0 + seconds(300));
  steady.ProbeAnswered(t0 + seconds(300), 12, 5);
  EXPECT_EQ(steady.Kind(t0 + seconds(620)), LoggerSilence::Answering);
}

TEST(LoggerSilence, ProbesOnceAMinuteFromSixtySecondsWithoutSync) {
  LoggerSilenceWatch watch(t0);
  EXPECT_FALSE(watch.ProbeDue(t0 + seconds(59)));
  EXPECT_TRUE(watch.ProbeDue(t0 + seconds(60)));
  watch.ProbeSent(t0 + seconds(60));
  EXPECT_FALSE(watch.ProbeDue(t0 + seconds(119)));
  EXPECT_TRUE(watch.ProbeDue(t0 + seconds(120)));
  watch.SyncAnswered(t0 + seconds(121));  // an answer: no probes for the next minute
  EXPECT_FALSE(watch.ProbeDue(t0 + seconds(180)));
  EXPECT_TRUE(watch.ProbeDue(t0 + seconds(181)));
}

TEST(LoggerSilence, FirstProbeComparesWithTheClockOfTheLastSequence) {
  LoggerSilenceWatch watch(t0);
  watch.ClockSeen(12, 5);
  watch.ProbeSent(t0 + seconds(170));
  watch.ProbeAnswered(t0 + seconds(170), 12, 5);
  EXPECT_EQ(watch.Kind(t0 + seconds(180)), LoggerSilence::Stuck);
}

TEST(LoggerSilence, KeysAndTexts) {
  EXPECT_STREQ(LoggerSilenceKey(LoggerSilence::NoSync), "no_sync");
  EXPECT_STREQ(LoggerSilenceText(LoggerSilence::Answering), "");
  EXPECT_STREQ(LoggerSilenceText(LoggerSilence::Silent), "Datenlogger antwortet nicht");
  EXPECT_STREQ(LoggerSilenceText(LoggerSilence::Stuck), "Datenlogger antwortet, seine Uhr steht");
}
}  // namespace
