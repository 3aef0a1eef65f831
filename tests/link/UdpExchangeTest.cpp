// The exchange as a step driven by events, over a transport that records the
// requests and lets the test say what happens next: replies, time-outs,
// errors, strangers' datagrams; and what waits behind a pending exchange.
#include <gtest/gtest.h>

#include <optional>

#include "AcquisitionSchedule.h"
#include "AcquisitionState.h"
#include "FakeTransport.h"
#include "TestSupport.h"

namespace {

// The test is the event loop: Start only records, Fire delivers.
class ScriptedTransport final : public DatagramTransport {
 public:
  // Being constructed puts this transport in place and being destroyed takes it out, so a fixture
  // needs only to hold one as a member.
  ScriptedTransport() { SetTransport(this); }
  ~ScriptedTransport() override { SetTransport(nullptr); }
  void Send(const std::string&, std::uint16_t, const std::uint8_t*, std::size_t) override {}
  int Receive(std::uint8_t*, std::size_t, int) override { return 0; }
  void Start(const std::string&, std::uint16_t, const std::uint8_t* data, std::size_t, int,
             LinkEventSink s) override {
    // Byte 3 of a request frame is the block number, so a request for block 6 is recorded as 6.
    requests.push_back(data[3]);
    sink = std::move(s);
    waiting = true;
  }
  void Cancel() override { waiting = false; }

  // Delivers nothing before Start or after Cancel. No event clears waiting by itself; only Cancel
  // does.
  void Fire(const LinkEvent& e) {
    if (waiting && sink) sink(e);
  }
  // The event points into bytes, so its data is valid only during the call.
  void Datagram(const std::vector<std::uint8_t>& bytes, bool fromLogger = true) {
    Fire({LinkEventKind::Datagram, fromLogger, bytes.data(), bytes.size()});
  }

  std::vector<int> requests;
  LinkEventSink sink;
  bool waiting = false;
};

// Inverting the last byte guarantees a checksum mismatch. The word is 99, so a wrongly stored
// reply could not pass for the good one's 42.
std::vector<std::uint8_t> BadChecksum(int block) {
  auto r = ReplyWithWord(block, 1, 99);
  r.back() ^= 0xFF;
  return r;
}

enum class Ev { Good, Bad, Foreign, Sync, TimeOut, SocketError, SendError };

// One row of the table: the events are fired in order after a request for block 6, and the other
// fields are the state expected afterwards.
struct StepCase {
  const char* name;
  std::vector<Ev> events;
  int requests;               // sent for block 6, resends included
  std::optional<ExchangeResult> result;  // none: still pending
  int failures;               // ConnectionFailed runs
  bool stored;                // block 6 word 1 holds the good reply's 42
};

// Each bad reply costs one resend, up to three. In bad_four_times_gives_up the requests are one
// plus three, and the fourth bad reply gives Rejected instead of a fifth request. A block 1 reply
// counts as Stored although block 6 stays empty.
const StepCase kSteps[] = {
    {"reply_at_once", {Ev::Good}, 1, ExchangeResult::Stored, 0, true},
    {"reply_late_after_a_strangers_datagram", {Ev::Foreign, Ev::Good}, 1, ExchangeResult::Stored, 0, true},
    {"stranger_alone_keeps_waiting", {Ev::Foreign}, 1, std::nullopt, 0, false},
    {"bad_checksum_then_good", {Ev::Bad, Ev::Good}, 2, ExchangeResult::Stored, 0, true},
    {"bad_four_times_gives_up", {Ev::Bad, Ev::Bad, Ev::Bad, Ev::Bad}, 4, ExchangeResult::Rejected, 0, false},
    {"bad_then_time_out", {Ev::Bad, Ev::TimeOut}, 2, ExchangeResult::NoAnswer, 0, false},
    {"time_out", {Ev::TimeOut}, 1, ExchangeResult::NoAnswer, 0, false},
    {"reply_after_the_time_out_is_dropped", {Ev::TimeOut, Ev::Good}, 1, ExchangeResult::NoAnswer, 0, false},
    {"send_error_ends_without_waiting", {Ev::SendError, Ev::Good}, 1, ExchangeResult::NoAnswer, 1, false},
    {"socket_error", {Ev::SocketError}, 1, ExchangeResult::ReceiveFailed, 1, false},
    {"block1_reply_to_a_data_request", {Ev::Sync}, 1, ExchangeResult::Stored, 0, false},
};

class ExchangeSteps : public PlantTest, public ::testing::WithParamInterface<StepCase> {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    ConnectionFailures = 0;
    ConnectionFailedHook = nullptr;
    // Differs from the 2 that the sync reply sets, so the test can see whether the clock was
    // moved.
    CycleSecond = 12;
    SyncReceived = false;
  }
  ScriptedTransport link;
};

TEST_P(ExchangeSteps, Outcome) {
  const StepCase& c = GetParam();
  std::optional<ExchangeResult> result;
  RequestFrame = MakeRequest(6);
  SendRequest([&](ExchangeResult r) { result = r; });
  for (Ev e : c.events) {
    switch (e) {
      case Ev::Good: link.Datagram(ReplyWithWord(6, 1, 42)); break;
      case Ev::Bad: link.Datagram(BadChecksum(6)); break;
      case Ev::Foreign: link.Datagram(ReplyWithWord(6, 1, 77), false); break;
      case Ev::Sync: link.Datagram(MakeReply(1, {9, 8, 7, 6})); break;
      case Ev::TimeOut: link.Fire({LinkEventKind::TimeOut}); break;
      case Ev::SocketError: link.Fire({LinkEventKind::SocketError}); break;
      case Ev::SendError: link.Fire({LinkEventKind::SendError}); break;
    }
  }
  // Checks the number of requests and also that each resend asks for block 6 again.
  EXPECT_EQ(link.requests, std::vector<int>(std::size_t(c.requests), 6));
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(ExchangePending(), !c.result.has_value());
  EXPECT_EQ(ConnectionFailures, c.failures);
  EXPECT_EQ(PlantData.Word(6, 1), c.stored ? 42u : 0u);  // a stranger's 77 never lands
  const bool sync = c.events == std::vector<Ev>{Ev::Sync};
  EXPECT_EQ(CycleSecond, sync ? 2 : 12);
  EXPECT_EQ(SyncReceived, sync);
  // The stranger's case leaves its exchange pending, with a callback that refers to the local
  // result; it must go before the test returns.
  DropPendingExchange();
}

// The case names become parts of the test names, so they may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Exchange, ExchangeSteps, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// Records the order in which work runs around a pending exchange. The showStatus hook marks the
// end of a tick, and jobs given to RunOnLink add their own names.
class ExchangeQueue : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    Schedule = ScheduleHooks{};
    Schedule.showStatus = [this](const std::string&) { order.push_back("tick ends"); };
    CycleSecond = 30;  // the tick asks for block 1
  }
  void TearDown() override {
    // Dropped before the hooks are reset and the fixture goes, since waiting jobs and the status
    // hook refer to this object.
    DropPendingExchange();
    Schedule = ScheduleHooks{};
    PlantTest::TearDown();
  }
  ScriptedTransport link;
  std::vector<std::string> order;
};

TEST_F(ExchangeQueue, WhatComesMeanwhileWaitsInOrderAndTheTickEndsFirst) {
  Timer2Timer();
  ASSERT_TRUE(ExchangePending());
  EXPECT_EQ(CycleSecond, 30);  // the tick stopped at its request
  RunOnLink([this] { order.push_back("Speichern"); });
  Timer2Timer();  // due meanwhile
  Timer2Timer();  // and again: runs once, as a late timer tick
  RunOnLink([this] { order.push_back("Beenden"); });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(link.requests, std::vector<int>{1});

  link.Fire({LinkEventKind::TimeOut});
  // The time-out first lets the tick of second 30 finish, then the queue runs: Speichern, the one
  // merged tick of second 31, Beenden.
  EXPECT_EQ(order, (std::vector<std::string>{"tick ends", "Speichern", "tick ends", "Beenden"}));
  // Two ticks have run, 30 to 31 to 32; without the merging there would be three and the value
  // would be 33.
  EXPECT_EQ(CycleSecond, 32);
  EXPECT_EQ(link.requests, std::vector<int>{1});  // second 31 asks nothing
  EXPECT_EQ(LinkJobsWaiting(), 0u);
}

TEST_F(ExchangeQueue, ANewAddressDropsThePendingReply) {
  CycleSecond = 40;  // asks nothing: the block sequence instead
  BlockStep = 10;
  Timer4Timer();
  ASSERT_TRUE(ExchangePending());
  // A copy of the sink goes past the waiting check in Fire, so the exchange itself has to refuse
  // the late event.
  const LinkEventSink old = link.sink;
  DropPendingExchange();
  EXPECT_FALSE(ExchangePending());
  const auto reply = ReplyWithWord(8, 1, 42);
  old({LinkEventKind::Datagram, true, reply.data(), reply.size()});  // the old address answers late
  EXPECT_EQ(PlantData.Word(8, 1), 0u);
}

// ---- Over an in-memory logger whose replies come at once.

class ExchangeAtOnce : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    // ReplyArea keeps its bytes from one exchange to the next, so what an earlier test left has to
    // be cleared.
    ReplyArea.fill(0);
    ReplyReceived = 0;
    LoggerAddress = "10.0.0.7";
    RequestFrame = MakeRequest(6);
  }
  FakeLink link;
};

TEST_F(ExchangeAtOnce, AddressIsReadAtEveryExchange) {
  // The fake answers within the call, so the exchange is over on return and needs no event loop.
  SendRequest();
  LoggerAddress = "logger.local";
  SendRequest();
  ASSERT_EQ(link.fake.sent.size(), 2u);
  EXPECT_EQ(link.fake.sent[0].host, "10.0.0.7");
  EXPECT_EQ(link.fake.sent[1].host, "logger.local");
  EXPECT_EQ(link.fake.sent[1].port, 5432);
}

TEST_F(ExchangeAtOnce, OnlyTheFirst255BytesOfALongDatagramReachTheReplyArea) {
  std::vector<std::uint8_t> reply = ReplyWithWord(6, 0, 1);
  // A valid 205-byte reply followed by 95 bytes of 0xEE. The surplus does not spoil the checksum,
  // and the last byte kept, at index 254, is one of the 0xEE.
  reply.resize(300, 0xEE);
  link.fake.replies.push_back(reply);
  std::optional<ExchangeResult> result;
  SendRequest([&](ExchangeResult r) { result = r; });
  EXPECT_EQ(result, ExchangeResult::Stored);
  EXPECT_EQ(ReplyReceived, 255);
  EXPECT_EQ(ReplyArea[254], 0xEE);
}

TEST_F(ExchangeAtOnce, ShortDatagramKeepsTheRestOfTheEarlierOne) {
  const std::vector<std::uint8_t> first = ReplyWithWord(6, 50, 0x3344, 0x1111);
  link.fake.replies = {first, MakeReply(1, {1, 2, 3, 4})};
  SendRequest();
  SendRequest();
  // The second reply replaces bytes 0 to 8, so the comparison with the first one starts at 9.
  for (int i = 9; i < 205; ++i) ASSERT_EQ(ReplyArea[std::size_t(i)], first[std::size_t(i)]) << i;
}

}  // namespace
