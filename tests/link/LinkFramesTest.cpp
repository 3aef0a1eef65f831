// Request frames, reply checks and decoding into the plant data image.
#include <gtest/gtest.h>

#include "AcquisitionState.h"
#include "FakeTransport.h"
#include "LinkFrames.h"
#include "PlantData.h"
#include "TestSupport.h"

namespace {

class LinkFramesTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    ReplyArea.fill(0);
    ReplyReceived = 0;
    CycleSecond = kWaitingForSync;
    SyncReceived = false;
    ConnectionFailures = 0;
    ConnectionFailedHook = nullptr;
    LoggerAddress = "127.0.0.1";
  }
  // Places a datagram into ReplyArea as the exchange does.
  static void Receive(const std::vector<std::uint8_t>& datagram) {
    std::copy(datagram.begin(), datagram.end(), ReplyArea.begin());
    ReplyReceived = int(datagram.size());
  }
  // Asks for `block` through the fake link.
  static void Ask(int block) {
    RequestFrame = {0xFF, 0xF8, 6, std::uint8_t(block), 0, 0x55};
    SendRequest();
  }
};

struct RequestCase {
  int block;
  std::array<std::uint8_t, 6> bytes;
};

TEST(RequestFrameTest, BytesOfEachBlockAreExact) {
  const RequestCase cases[] = {
      {1, {0xFF, 0xF8, 0x06, 0x01, 0x00, 0xFE}},
      {2, {0xFF, 0xF8, 0x06, 0x02, 0x00, 0xFF}},
      {3, {0xFF, 0xF8, 0x06, 0x03, 0x00, 0x00}},
      {31, {0xFF, 0xF8, 0x06, 0x1F, 0x00, 0x1C}},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(MakeRequest(c.block), c.bytes);
  }
}

TEST_F(LinkFramesTest, SendRequestCompletesTheChecksumOfTheCallersFrame) {
  FakeLink link;
  Ask(3);
  ASSERT_EQ(link.fake.sent.size(), 1u);
  EXPECT_EQ(link.fake.sent[0].bytes, (std::vector<std::uint8_t>{0xFF, 0xF8, 6, 3, 0, 0}));
  EXPECT_EQ(link.fake.sent[0].port, 5432);
  EXPECT_EQ(link.fake.sent[0].host, "127.0.0.1");
}

struct AreaCase {
  const char* name;
  int block;
  int word;
  std::uint16_t value;
  const void* area;  // where the word must land
  int slot;
  std::uint32_t expected;
};

TEST_F(LinkFramesTest, EachBlockLandsInItsAreaAndSlot) {
  const AreaCase cases[] = {
      {"block 3 word 5 is counter 1's power", 3, 5, 0x01F4, &PlantData.Area32, 105, 500},
      {"block 2 first word", 2, 0, 7, &PlantData.Area32, 0, 7},
      {"block 4 last word, FF FF zero-extended", 4, 99, 0xFFFF, &PlantData.Area32, 299, 65535},
      {"block 5 first word", 5, 0, 0x1234, &PlantData.Area16, 0, 0x1234},
      {"block 21 last word as bit pattern", 21, 99, 0xFFFF, &PlantData.Area16, 1699, 0xFFFF},
      {"block 22 first word", 22, 0, 9, &PlantData.Area16B, 0, 9},
      {"block 22 last word", 22, 99, 10, &PlantData.Area16B, 99, 10},
      {"block 31 first word", 31, 0, 11, &PlantData.Area16B, 900, 11},
      {"block 31 last word", 31, 99, 0xFFFF, &PlantData.Area16B, 999, 0xFFFF},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlantData.Clear();
    Receive(ReplyWithWord(c.block, c.word, c.value));
    ASSERT_EQ(DecodeReply(), DecodeOutcome::Stored);
    std::uint32_t got = 0;
    if (c.area == &PlantData.Area32) got = PlantData.Area32[std::size_t(c.slot)];
    if (c.area == &PlantData.Area16) got = PlantData.Area16[std::size_t(c.slot)];
    if (c.area == &PlantData.Area16B) got = PlantData.Area16B[std::size_t(c.slot)];
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(PlantData.Word(c.block, c.word), c.expected);
  }
}

TEST_F(LinkFramesTest, SignedReaderSeesFFFFAsMinusOne) {
  Receive(ReplyWithWord(5, 3, 0xFFFF));
  ASSERT_EQ(DecodeReply(), DecodeOutcome::Stored);
  EXPECT_EQ(std::int16_t(PlantData.Area16[3]), -1);
}

TEST_F(LinkFramesTest, Block1ReplySynchronisesEvenWhenAnotherBlockWasAskedFor) {
  FakeLink link;
  link.fake.replies.push_back(MakeReply(1, {0xA1, 0xB2, 0xC3, 0xD4}));
  CycleSecond = 41;
  Ask(9);
  EXPECT_EQ(PlantData.SyncBytes, (std::array<std::uint8_t, 4>{0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_TRUE(SyncReceived);
  EXPECT_EQ(CycleSecond, 2);
  EXPECT_EQ(PlantData.Area16[400], 0);  // block 9 untouched
}

TEST_F(LinkFramesTest, ReplyForAnotherBlockIsStoredAsItsOwnBlock) {
  FakeLink link;
  link.fake.replies.push_back(ReplyWithWord(7, 0, 77));
  PlantData.SetWord(9, 0, 99);
  Ask(9);
  EXPECT_EQ(PlantData.Word(7, 0), 77u);
  EXPECT_EQ(PlantData.Word(9, 0), 99u);
  EXPECT_EQ(link.fake.sent.size(), 1u);
}

TEST_F(LinkFramesTest, BlockNumbersOutsideOneToThirtyOneChangeNothing) {
  for (const int block : {0, 32, 40, 255}) {
    SCOPED_TRACE(block);
    std::vector<std::uint8_t> reply = ReplyWithWord(5, 0, 1234, 0x5555);
    reply[3] = std::uint8_t(block);
    reply.back() = Sum8(reply.data(), reply.size() - 1);
    Receive(reply);
    const PlantDataImage before = PlantData;
    EXPECT_EQ(DecodeReply(), DecodeOutcome::Ignored);
    EXPECT_EQ(std::memcmp(&before, &PlantData, sizeof before), 0);
    EXPECT_EQ(CycleSecond, kWaitingForSync);
  }
}

// One good reply damaged in one place, and which check must catch it.
struct DamageCase {
  const char* what;
  int block;
  void (*damage)(std::vector<std::uint8_t>&);
  ReplyCheck expected;
};

void Resum(std::vector<std::uint8_t>& r, int length) {
  r[2] = std::uint8_t(length);
  r[std::size_t(length - 1)] = Sum8(r.data(), std::size_t(length - 1));
}

TEST_F(LinkFramesTest, DamagedRepliesFailTheirCheckAndAreNotStored) {
  const DamageCase cases[] = {
      {"one data byte changed", 3, [](auto& r) { r[50] ^= 0x01; }, ReplyCheck::BadChecksum},
      {"checksum byte changed", 3, [](auto& r) { r[204] ^= 0x80; }, ReplyCheck::BadChecksum},
      {"header byte changed", 3, [](auto& r) { r[0] = 0; }, ReplyCheck::BadChecksum},
      {"length byte zero", 3, [](auto& r) { r[2] = 0; }, ReplyCheck::LengthZero},
      {"datagram cut short of its length", 3, [](auto& r) { r.resize(150); }, ReplyCheck::LongerThanDatagram},
      {"data reply shorter than 100 words, checksum re-fixed", 3,
       [](auto& r) { r.resize(100); Resum(r, 100); }, ReplyCheck::Incomplete},
      {"data reply one byte short, checksum re-fixed", 12,
       [](auto& r) { r.resize(204); Resum(r, 204); }, ReplyCheck::Incomplete},
      {"sync reply without its payload, checksum re-fixed", 1,
       [](auto& r) { r.resize(5); Resum(r, 5); }, ReplyCheck::Incomplete},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    PlantData.Clear();
    ReplyArea.fill(0);
    CycleSecond = kWaitingForSync;
    std::vector<std::uint8_t> reply = c.block == 1 ? MakeReply(1, {1, 2, 3, 4}) : ReplyWithWord(c.block, 10, 0x4242, 7);
    c.damage(reply);
    Receive(reply);
    EXPECT_EQ(CheckReply(), c.expected) << ReplyCheckName(CheckReply());
    EXPECT_FALSE(ReplyChecksumOk());
    EXPECT_EQ(DecodeReply(), DecodeOutcome::Rejected);
    EXPECT_EQ(PlantData.Word(c.block, 10), 0u);
    EXPECT_EQ(CycleSecond, kWaitingForSync);
  }
}

TEST_F(LinkFramesTest, StaleBytesOfAnEarlierDatagramAreNeverStored) {
  // A whole reply for block 6, then 9 bytes whose length byte claims 205:
  // the old bytes beyond 9 must not be decoded as block 8.
  Receive(ReplyWithWord(6, 0, 1));
  std::vector<std::uint8_t> shortOne = ReplyWithWord(8, 0, 2);
  shortOne.resize(9);
  Receive(shortOne);
  EXPECT_EQ(ReplyArea[100], ReplyWithWord(6, 0, 1)[100]);  // old bytes are kept
  EXPECT_EQ(CheckReply(), ReplyCheck::LongerThanDatagram);
  EXPECT_EQ(DecodeReply(), DecodeOutcome::Rejected);
  EXPECT_EQ(PlantData.Word(8, 0), 0u);
}

TEST_F(LinkFramesTest, LongerLengthPlacesTheChecksumFurtherOut) {
  std::vector<std::uint8_t> reply = ReplyWithWord(9, 99, 0x0102);
  reply.resize(230, 0x11);
  Resum(reply, 230);
  Receive(reply);
  EXPECT_EQ(DecodeReply(), DecodeOutcome::Stored);
  EXPECT_EQ(PlantData.Word(9, 99), 0x0102u);
}

TEST_F(LinkFramesTest, BadReplyIsAskedForAgainUntilTheBoundThenTheBlockKeepsItsValues) {
  FakeLink link;
  std::vector<std::uint8_t> bad = ReplyWithWord(4, 0, 5);
  bad[20] ^= 0xFF;
  for (int i = 0; i < 10; ++i) link.fake.replies.push_back(bad);
  PlantData.SetWord(4, 0, 3);
  Ask(4);
  ASSERT_EQ(link.fake.sent.size(), std::size_t(1 + kMaxResends));
  for (const auto& s : link.fake.sent) EXPECT_EQ(s.bytes, link.fake.sent[0].bytes);
  EXPECT_EQ(PlantData.Word(4, 0), 3u);
}

TEST_F(LinkFramesTest, GoodReplyAfterBadOnesIsStored) {
  FakeLink link;
  std::vector<std::uint8_t> bad = ReplyWithWord(4, 0, 5);
  bad[20] ^= 0xFF;
  link.fake.replies = {bad, bad, ReplyWithWord(4, 0, 5)};
  Ask(4);
  EXPECT_EQ(link.fake.sent.size(), 3u);
  EXPECT_EQ(PlantData.Word(4, 0), 5u);
}

}  // namespace
