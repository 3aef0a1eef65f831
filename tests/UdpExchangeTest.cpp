// The exchange over an in-memory transport: timeouts, errors and what reaches
// the reply area.
#include <gtest/gtest.h>

#include "FakeTransport.h"
#include "TestSupport.h"

namespace {

class UdpExchangeTest : public PlantTest {
 protected:
  // ExchangeBlock() takes no arguments: address, request and reply pass through shared variables,
  // so each test has to start from known values here.
  void SetUp() override {
    PlantTest::SetUp();
    ReplyArea.fill(0);
    ReplyReceived = 0;
    ConnectionFailures = 0;
    hookRuns = 0;
    ConnectionFailedHook = [this] { ++hookRuns; };
    LoggerAddress = "10.0.0.7";
    RequestFrame = MakeRequest(6);
  }
  void TearDown() override {
    // The hook captured this fixture's this pointer and must not outlive it.
    ConnectionFailedHook = nullptr;
    PlantTest::TearDown();
  }
  int hookRuns = 0;
  FakeLink link;
};

TEST_F(UdpExchangeTest, SilentLoggerIsNoErrorAndChangesNothing) {
  PlantData.SetWord(6, 1, 17);
  EXPECT_EQ(ExchangeBlock(), ExchangeResult::NoAnswer);
  EXPECT_EQ(PlantData.Word(6, 1), 17u);
  EXPECT_EQ(hookRuns, 0);
}

// The reply is queued although the send fails; 42 arriving in the image shows that the receive is
// not skipped.
TEST_F(UdpExchangeTest, SendErrorRunsConnectionFailedAndStillReceives) {
  link.fake.failSend = true;
  link.fake.replies.push_back(ReplyWithWord(6, 1, 42));
  EXPECT_EQ(ExchangeBlock(), ExchangeResult::Stored);
  EXPECT_EQ(hookRuns, 1);
  EXPECT_EQ(ConnectionFailures, 1);
  EXPECT_EQ(PlantData.Word(6, 1), 42u);
}

TEST_F(UdpExchangeTest, ReceiveErrorRunsConnectionFailedAndDecodesNothing) {
  link.fake.failReceive = true;
  // A marker: still being there afterwards shows that nothing was copied into the reply area.
  ReplyArea[0] = 0xAB;
  EXPECT_EQ(ExchangeBlock(), ExchangeResult::ReceiveFailed);
  EXPECT_EQ(hookRuns, 1);
  EXPECT_EQ(ReplyArea[0], 0xAB);
}

TEST_F(UdpExchangeTest, AddressIsReadAtEveryExchange) {
  ExchangeBlock();
  LoggerAddress = "logger.local";
  ExchangeBlock();
  ASSERT_EQ(link.fake.sent.size(), 2u);
  EXPECT_EQ(link.fake.sent[0].host, "10.0.0.7");
  EXPECT_EQ(link.fake.sent[1].host, "logger.local");
  EXPECT_EQ(link.fake.sent[1].port, 5432);
}

// Of 300 bytes, indexes 0 to 254 are kept and 45 bytes are dropped. The padding 0xEE at index 254
// shows that the copy runs right up to the limit.
TEST_F(UdpExchangeTest, OnlyTheFirst255BytesOfALongDatagramReachTheReplyArea) {
  std::vector<std::uint8_t> reply = ReplyWithWord(6, 0, 1);
  reply.resize(300, 0xEE);
  link.fake.replies.push_back(reply);
  EXPECT_EQ(ExchangeBlock(), ExchangeResult::Stored);
  EXPECT_EQ(ReplyReceived, 255);
  EXPECT_EQ(ReplyArea[254], 0xEE);
}

TEST_F(UdpExchangeTest, ShortDatagramKeepsTheRestOfTheEarlierOne) {
  const std::vector<std::uint8_t> first = ReplyWithWord(6, 50, 0x3344, 0x1111);
  link.fake.replies = {first, MakeReply(1, {1, 2, 3, 4})};
  ExchangeBlock();
  ExchangeBlock();
  // Compared from index 9 on, behind what the short second reply overwrites; up to 204 the bytes
  // must still be those of the first.
  for (int i = 9; i < 205; ++i) ASSERT_EQ(ReplyArea[std::size_t(i)], first[std::size_t(i)]) << i;
}

}  // namespace
