// What the link health records over one scripted block sequence: replies,
// resends, misses, the logger's clock at the last good reply, and which blocks
// the sequence received when its end is announced.
#include <gtest/gtest.h>

#include "AcquisitionSchedule.h"
#include "AcquisitionState.h"
#include "FakeTransport.h"
#include "LinkHealth.h"
#include "TestSupport.h"

namespace {

class LinkHealthTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    LoggerAddress = "logger";
    Schedule = ScheduleHooks{};
    Schedule.blockSequenceEnded = [this] {
      receivedAtEnd = LinkHealth.sequenceReceived;
      endOrder.push_back("archive");
    };
    Schedule.deriveScalesAndRefresh = [this] { endOrder.push_back("redraw"); };
  }
  void TearDown() override {
    Schedule = ScheduleHooks{};
    PlantTest::TearDown();
  }
  // Runs the block sequence from second 4 to the end of second 28.
  void RunSequence() {
    CycleSecond = 4;
    Timer2Timer();
    for (int step = 0; step < 31; ++step) Timer4Timer();
    CycleSecond = 28;
    Timer2Timer();
  }
  std::vector<std::uint8_t> Corrupted(int block) {
    auto r = MakeReply(block, {});
    r.back() ^= 0xFF;
    return r;
  }
  FakeLink link;
  std::bitset<32> receivedAtEnd;
  std::vector<std::string> endOrder;
};

TEST_F(LinkHealthTest, CountsRepliesResendsAndMissesOfOneSequence) {
  // Block 2 carries the logger's clock: 2026-06-21 12:34.
  std::vector<std::uint16_t> block2(kWordsPerBlock, 0);
  block2[13] = 21, block2[14] = 6, block2[15] = 126, block2[16] = 12, block2[17] = 34;
  link.fake.replies.push_back(MakeReply(2, block2));
  link.fake.replies.push_back(Corrupted(3));        // block 3: one resend, then good
  link.fake.replies.push_back(MakeReply(3, {}));
  for (int i = 0; i < 4; ++i) link.fake.replies.push_back(Corrupted(4));  // block 4: 3 resends, missed
  link.fake.replies.push_back(std::vector<std::uint8_t>{});  // block 5: no answer (empty datagram)
  for (int b = 6; b <= 31; ++b) link.fake.replies.push_back(MakeReply(b, {}));

  RunSequence();

  EXPECT_EQ((std::vector<std::string>{"archive", "redraw"}), endOrder);
  EXPECT_EQ(receivedAtEnd.count(), 28u);
  EXPECT_FALSE(receivedAtEnd.test(4));
  EXPECT_FALSE(receivedAtEnd.test(5));
  EXPECT_TRUE(receivedAtEnd.test(3));
  EXPECT_EQ(LinkHealth.DataBlocksReceived(), 28);
  EXPECT_EQ(LinkHealth.blocks[3].resends, 1);
  EXPECT_EQ(LinkHealth.blocks[3].replies, 1);
  EXPECT_EQ(LinkHealth.blocks[4].resends, 3);
  EXPECT_EQ(LinkHealth.blocks[4].misses, 1);
  EXPECT_EQ(LinkHealth.blocks[5].misses, 1);
  EXPECT_EQ(LinkHealth.TotalResends(), 4);
  ASSERT_TRUE(LinkHealth.blocks[31].lastGood.has_value());
  EXPECT_EQ(LinkHealth.blocks[31].lastGood->minute, 34u);
  EXPECT_FALSE(LinkHealth.blocks[4].lastGood.has_value());
  EXPECT_EQ(LinkHealth.sequences, 1);
  EXPECT_EQ(LinkHealth.completeSequences, 0);
  EXPECT_FALSE(DataAgeSeconds().has_value());
}

TEST_F(LinkHealthTest, ACompleteSequenceSetsTheDataAgeAndTheNextStartClearsTheSet) {
  for (int b = 2; b <= 31; ++b) link.fake.replies.push_back(MakeReply(b, {}));
  RunSequence();
  EXPECT_EQ(LinkHealth.completeSequences, 1);
  ASSERT_TRUE(DataAgeSeconds().has_value());
  EXPECT_LT(*DataAgeSeconds(), 5.0);

  CycleSecond = 4;
  Timer2Timer();
  EXPECT_EQ(LinkHealth.DataBlocksReceived(), 0);
}

}  // namespace
