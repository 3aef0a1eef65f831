// What the relay answers its viewers, over a table of requests.
#include <gtest/gtest.h>

#include "LinkFrames.h"
#include "LoggerFrames.h"
#include "RelayPolicy.h"
#include "RelayWatch.h"

namespace {
using Clock = RelayPolicy::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
const RelayViewer kA{QHostAddress("127.0.0.150"), 40001};
const RelayViewer kB{QHostAddress("127.0.0.151"), 40002};
const RelayViewer kLan{QHostAddress("192.168.7.20"), 40003};
const RelayViewer kOutside{QHostAddress("203.0.113.9"), 40004};

PlantDataImage Image(std::uint8_t sync) {
  PlantDataImage image;
  image.SyncBytes = {sync, 2, 3, 4};
  for (int w = 0; w < kWordsPerBlock; ++w) image.SetWord(3, w, std::uint16_t(0x0300 + w));
  return image;
}

std::bitset<32> Blocks(std::initializer_list<int> blocks) {
  std::bitset<32> b;
  for (int x : blocks) b.set(std::size_t(x));
  return b;
}

class Relay : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> Ask(const RelayViewer& v, int block, Clock::time_point at) {
    const auto request = MakeRequest(block);
    return policy.Answer(v, request.data(), request.size(), at);
  }
  RelayPolicy policy{{QHostAddress::parseSubnet("192.168.7.0/24")}};
};

// One row: who asks which block when, after which sequences, and the answer.
struct RelayCase {
  const char* name;
  bool sequence;        // a sequence (blocks 1, 2, 3; sync byte 0x11) at t0
  bool problem;
  int block;
  RelayViewer viewer;
  int atS;
  int replyLength;      // 0: no answer
};

class RelayTable : public Relay, public ::testing::WithParamInterface<RelayCase> {};

const RelayCase kCases[] = {
    {"before_the_first_sequence", false, false, 1, kA, 1, 0},
    {"block1_after_a_sequence", true, false, 1, kA, 1, kSyncReplyLength},
    {"received_block", true, false, 3, kA, 1, kDataReplyLength},
    {"block_the_sequence_missed", true, false, 4, kA, 1, 0},
    {"logger_problem_on", true, true, 3, kA, 1, 0},
    {"data_at_120_s", true, false, 3, kA, 120, kDataReplyLength},
    {"data_older_than_120_s", true, false, 3, kA, 121, 0},
    {"allowed_net", true, false, 3, kLan, 1, kDataReplyLength},
    {"outside_the_allowed_nets", true, false, 3, kOutside, 1, 0},
    {"block_0", true, false, 0, kA, 1, 0},
    {"block_32", true, false, 32, kA, 1, 0},
};

TEST_P(RelayTable, Answer) {
  const RelayCase& c = GetParam();
  if (c.sequence) policy.NewSequence(Image(0x11), Blocks({1, 2, 3}), t0);
  policy.SetLoggerProblem(c.problem);
  const auto reply = Ask(c.viewer, c.block, t0 + seconds(c.atS));
  ASSERT_EQ(int(reply.size()), c.replyLength);
  if (!reply.empty()) {
    EXPECT_EQ(reply[3], c.block);
    EXPECT_EQ(reply.back(), Sum8(reply.data(), reply.size() - 1));
  }
  if (c.block == 3 && !reply.empty()) EXPECT_EQ(reply[4 + 2 * 7 + 1], 0x07);  // word 7 as received
}

INSTANTIATE_TEST_SUITE_P(Relay, RelayTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Relay, Block1OncePerSequenceToEachViewer) {
  policy.NewSequence(Image(0x11), Blocks({1, 2, 3}), t0);
  ASSERT_EQ(Ask(kA, 1, t0).size(), std::size_t(kSyncReplyLength));
  EXPECT_TRUE(Ask(kA, 1, t0 + seconds(2)).empty());  // as from a logger: once per data set
  const auto b = Ask(kB, 1, t0 + seconds(3));           // a second viewer gets its own
  ASSERT_EQ(b.size(), std::size_t(kSyncReplyLength));
  EXPECT_EQ(b[4], 0x11);  // the logger's own sync bytes

  policy.NewSequence(Image(0x22), Blocks({1, 2, 3}), t0 + seconds(60));
  const auto next = Ask(kA, 1, t0 + seconds(61));
  ASSERT_EQ(next.size(), std::size_t(kSyncReplyLength));
  EXPECT_EQ(next[4], 0x22);
  EXPECT_EQ(policy.ViewersSeen(t0 + seconds(61)), 2);
  EXPECT_EQ(policy.ViewersSeen(t0 + seconds(62 + 5 * 60)), 0);
}

TEST_F(Relay, MalformedDatagramsAreNotAnswered) {
  policy.NewSequence(Image(0x11), Blocks({1, 2, 3}), t0);
  auto bad = MakeRequest(3);
  bad[5] ^= 1;
  const std::vector<std::vector<std::uint8_t>> cases{
      {}, {bad.begin(), bad.end()}, {0xFF, 0xF8, 0x06, 0x03, 0x00}, std::vector<std::uint8_t>(205, 0xFF)};
  for (const auto& d : cases) EXPECT_TRUE(policy.Answer(kA, d.data(), d.size(), t0).empty()) << d.size();
}

// The limit holds per address: one host asking from several ports gets 200
// answers a second in all, another host is not held back.
TEST_F(Relay, AtMost200AnswersASecondPerAddress) {
  policy.NewSequence(Image(0x11), Blocks({1, 2, 3}), t0);
  int answered = 0;
  for (int i = 0; i < 300; ++i) {
    const RelayViewer port{kA.address, std::uint16_t(40001 + i % 3)};
    answered += Ask(port, 3, t0 + milliseconds(i)).empty() ? 0 : 1;
  }
  EXPECT_EQ(answered, RelayPolicy::kAnswersPerSecond);
  EXPECT_EQ(policy.Dropped(), 100);
  EXPECT_TRUE(Ask({kA.address, 40999}, 3, t0 + milliseconds(300)).empty());  // a new port of that host too
  EXPECT_FALSE(Ask(kB, 3, t0 + milliseconds(300)).empty());
  EXPECT_FALSE(Ask(kA, 3, t0 + milliseconds(1000)).empty());  // the next second
}

TEST_F(Relay, MoreThan64ViewersForgetTheOneSilentLongest) {
  policy.NewSequence(Image(0x11), Blocks({1, 2, 3}), t0);
  for (int i = 0; i < 64; ++i) ASSERT_FALSE(Ask({QHostAddress("127.0.0.150"), std::uint16_t(41000 + i)}, 1, t0 + milliseconds(i)).empty());
  // Viewer 0 asks again (no answer: synced), so viewer 1 is now the one silent longest.
  EXPECT_TRUE(Ask({QHostAddress("127.0.0.150"), 41000}, 1, t0 + milliseconds(100)).empty());
  EXPECT_FALSE(Ask({QHostAddress("127.0.0.150"), 42000}, 1, t0 + milliseconds(200)).empty());
  EXPECT_EQ(policy.ViewersSeen(t0 + seconds(1)), 64);
  // Viewer 1 was forgotten: it counts as new and gets block 1 again.
  EXPECT_FALSE(Ask({QHostAddress("127.0.0.150"), 41001}, 1, t0 + milliseconds(300)).empty());
  // Viewer 0 was kept.
  EXPECT_TRUE(Ask({QHostAddress("127.0.0.150"), 41000}, 1, t0 + milliseconds(400)).empty());
}
}  // namespace

// When the relay's socket counts as stopped: nothing handled for 30 s while
// datagrams wait, or no longer bound. An idle relay is not stalled.
TEST(RelayWatchTest, Stalled) {
  struct Case {
    int sinceHandledS;
    bool waiting, bound, stalled;
  };
  const Case cases[] = {{29, true, true, false}, {30, true, true, true}, {600, false, true, false}, {0, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sinceHandledS << " s, waiting " << c.waiting << ", bound " << c.bound);
    RelayWatch watch;
    watch.Handled(t0);
    EXPECT_EQ(watch.Stalled(t0 + seconds(c.sinceHandledS), c.waiting, c.bound), c.stalled);
  }
}
