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
