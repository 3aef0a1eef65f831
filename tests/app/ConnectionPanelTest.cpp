// The connection panel's figures after a scripted exchange over the in-memory
// transport: good replies with the logger's clock, resends after bad replies,
// misses, and the age of the newest complete block sequence.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTableWidget>

#include "ConnectionPanel.h"
#include "FakeTransport.h"
#include "LinkFrames.h"
#include "LinkHealth.h"
#include "TestSupport.h"

namespace {

std::vector<std::uint8_t> BadChecksum(int block) {
  std::vector<std::uint8_t> r = MakeReply(block, {});
  r.back() ^= 0x55;
  return r;
}

// Block 2 carrying the logger's date and clock: 21.06.2024 12:05.
std::vector<std::uint8_t> ClockReply() {
  std::vector<std::uint16_t> words(kWordsPerBlock, 0);
  words[13] = 21;
  words[14] = 6;
  words[15] = 124;
  words[16] = 12;
  words[17] = 5;
  return MakeReply(2, words);
}

class ConnectionPanelTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    LinkHealth.Clear();
  }
  void TearDown() override {
    LinkHealth.Clear();
    PlantTest::TearDown();
  }
  void Request(int block) {
    RequestFrame = MakeRequest(block);
    SendRequest();
  }
  FakeLink link;
};

TEST_F(ConnectionPanelTest, CountsAfterAScriptedExchange) {
  auto& replies = link.fake.replies;
  replies = {ClockReply()};  // block 2: good at once
  Request(2);
  replies = {BadChecksum(3), MakeReply(3, {})};  // block 3: one resend, then good
  Request(3);
  Request(4);  // block 4: no answer, a miss
  replies = {BadChecksum(5), BadChecksum(5), BadChecksum(5), BadChecksum(5)};  // gives up: resends and a miss
  Request(5);
  replies = {MakeReply(3, {})};  // a second good reply for block 3, the clock now 12:06
  PlantData.SetWord(2, 17, 6);
  Request(3);

  ConnectionPanel panel(nullptr);
  panel.Refresh();
  struct Row {
    int block;
    const char* lastGood;
    const char* replies;
    const char* resends;
    const char* misses;
  };
  const Row expected[] = {{1, "-", "0", "0", "0"},
                          {2, "21.06.2024 12:05", "1", "0", "0"},
                          {3, "21.06.2024 12:06", "2", "1", "0"},
                          {4, "-", "0", "0", "1"},
                          {5, "-", "0", "3", "1"},
                          {31, "-", "0", "0", "0"}};
  ASSERT_EQ(panel.Table->rowCount(), 31);
  for (const Row& row : expected) {
    SCOPED_TRACE(row.block);
    const int r = row.block - 1;
    EXPECT_EQ(panel.Table->item(r, 0)->text(), QString::number(row.block));
    EXPECT_EQ(panel.Table->item(r, 1)->text(), row.lastGood);
    EXPECT_EQ(panel.Table->item(r, 2)->text(), row.replies);
    EXPECT_EQ(panel.Table->item(r, 3)->text(), row.resends);
    EXPECT_EQ(panel.Table->item(r, 4)->text(), row.misses);
  }
  EXPECT_TRUE(panel.Summary->text().contains("neueste vollständige: noch keine")) << panel.Summary->text().toStdString();

  // A complete sequence ended 75 seconds ago, an incomplete one since.
  LinkHealth.sequences = 2;
  LinkHealth.completeSequences = 1;
  LinkHealth.lastComplete = LinkHealthState::Clock::now() - std::chrono::seconds(75);
  panel.Refresh();
  EXPECT_EQ(panel.Summary->text(),
            QString::fromUtf8("Blockfolgen: 2, davon vollständig: 1 – neueste vollständige: vor 1 min 15 s"));
}

TEST(ConnectionPanelTextTest, StampsAndAges) {
  EXPECT_EQ(LoggerStampText(LoggerStamp{1, 1, 100, 0, 0}), "01.01.2000 00:00");
  EXPECT_EQ(LoggerStampText(std::nullopt), "-");
  EXPECT_EQ(DataAgeText(std::nullopt), "noch keine");
  EXPECT_EQ(DataAgeText(0.4), "vor 0 s");
  EXPECT_EQ(DataAgeText(59.4), "vor 59 s");
  EXPECT_EQ(DataAgeText(3600.0), "vor 60 min 0 s");
}

}  // namespace
