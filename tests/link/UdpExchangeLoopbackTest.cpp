// The monitor's UDP exchange against the in-process logger simulator over
// loopback, each logger on its own 127.0.0.x address.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <memory>
#include <vector>

#include <QEventLoop>
#include <QTimer>

#include "AcquisitionSchedule.h"
#include "AcquisitionState.h"
#include "LinkFrames.h"
#include "LoopbackAddresses.h"
#include "PlantData.h"
#include "SimServer.h"
#include "TestSupport.h"
#include "UdpExchange.h"

namespace {

// Drives the exchange over real UDP sockets, with a SimServer as the logger and the global
// acquisition state as the result to check. A test starts a simulator, puts a request into
// RequestFrame through the fixture, waits for the exchange to end and compares PlantData,
// ReplyArea and the failure counter with the simulator's data set. Faults, delays and observers
// given to StartSim produce the cases that a good logger would not show. The fixture resets the
// address, hook and counter, because these globals outlive a single test.
constexpr const char* kSimAddress = Loopback("UdpExchangeLoopbackTest", "simulator");
constexpr const char* kOtherSimAddress = Loopback("UdpExchangeLoopbackTest", "other simulator");
constexpr const char* kForeignAddress = Loopback("UdpExchangeLoopbackTest", "foreign sender");
constexpr const char* kRawClientAddress = Loopback("UdpExchangeLoopbackTest", "raw client");
const LoggerTime kSimStart{2024, 6, 21, 13, 0};

using RequestObserver = std::function<void(const SimPeer&, const SimAnswer&)>;

// A logger whose clock stands still, so its data set does not change under a test.
std::unique_ptr<SimServer> StartSim(const char* address, FaultSettings faults = {}, std::uint64_t seed = 1,
                                    RequestObserver observer = nullptr) {
  auto server = std::make_unique<SimServer>(SimLogger(PlantConfig{12, 10.0, true, seed}, faults),
                                            SimClock(kSimStart, 0.0), address, kLoggerPort);
  // Set before Start, so the observer is in place when the first request arrives.
  server->OnRequest = std::move(observer);
  server->Start();
  return server;
}

sockaddr_in Ipv4(const std::string& address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  return a;
}

// A plain UDP socket bound to one loopback address.
class RawSocket {
 public:
  explicit RawSocket(const char* address) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    // Port 0 lets the system choose a free port.
    const sockaddr_in local = Ipv4(address, 0);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
  }
  ~RawSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return ok_; }
  void SendTo(const std::string& address, std::uint16_t port, const std::vector<std::uint8_t>& bytes) const {
    const sockaddr_in to = Ipv4(address, port);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // Gives an empty vector on a time-out, a poll error or a failed recv, so a caller needs to check
  // only the size. The 512 bytes hold a 205-byte reply whole.
  std::vector<std::uint8_t> Receive(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return {};
    std::vector<std::uint8_t> buffer(512);
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    buffer.resize(n > 0 ? std::size_t(n) : 0);
    return buffer;
  }

 private:
  int fd_;
  bool ok_ = false;
};

class UdpExchangeLoopback : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    SetTransport(nullptr);
    LoggerAddress = kSimAddress;
    LoggerPort = kLoggerPort;
    ConnectionFailures = 0;
    ConnectionFailedHook = nullptr;
  }
  void TearDown() override {
    // A test's hook may capture its local variables by reference, so it must not outlive the test.
    ConnectionFailedHook = nullptr;
    LoggerAddress.clear();
    PlantTest::TearDown();
  }
  // Returns when the exchange has ended, so a test can check the state right after it. The result
  // is dropped; a test that needs it calls SendRequestAndWait itself.
  static void Request(int block) {
    RequestFrame = MakeRequest(block);
    SendRequestAndWait();
  }
  // A failed ASSERT leaves only this helper, at the first differing word; the calling test goes
  // on.
  static void ExpectBlockEquals(int block, const PlantDataImage& expected) {
    for (int w = 0; w < kWordsPerBlock; ++w)
      ASSERT_EQ(PlantData.Word(block, w), expected.Word(block, w)) << "block " << block << " word " << w;
  }
};

TEST_F(UdpExchangeLoopback, HandMadeRequestGetsA205ByteReply) {
  const auto sim = StartSim(kSimAddress);
  RawSocket client(kRawClientAddress);
  ASSERT_TRUE(client.Ok());
  // Byte 3 is the block number, here 3, and the reply carries it at the same place.
  client.SendTo(kSimAddress, kLoggerPort, {0xFF, 0xF8, 0x06, 0x03, 0x00, 0x00});
  const std::vector<std::uint8_t> reply = client.Receive(2000);
  ASSERT_EQ(reply.size(), 205u);
  EXPECT_EQ(reply[3], 3);
  // The last byte must be Sum8 of the 204 bytes before it.
  EXPECT_EQ(reply.back(), Sum8(reply.data(), reply.size() - 1));
}

TEST_F(UdpExchangeLoopback, AMinuteOfGoodRepliesIsStored) {
  const auto sim = StartSim(kSimAddress);
  for (int block = 1; block <= kLastBlock; ++block) Request(block);
  // Can be read after the exchanges because the simulator's clock stands still: it is the same
  // data that was served.
  const PlantDataImage served = sim->DataSet();
  EXPECT_EQ(PlantData.SyncBytes, served.SyncBytes);
  EXPECT_EQ(PlantData.Area32, served.Area32);
  EXPECT_EQ(PlantData.Area16, served.Area16);
  EXPECT_EQ(PlantData.Area16B, served.Area16B);
  EXPECT_TRUE(SyncReceived);
  // One request for each block, so no reply had to be asked for twice.
  EXPECT_EQ(sim->Requests(), kLastBlock);
  EXPECT_EQ(ConnectionFailures, 0);
}

TEST_F(UdpExchangeLoopback, SilentLoggerChangesNothingAndIsNoError) {
  const auto sim = StartSim(kSimAddress, FaultSettings{.silent = true});
  // A pattern other than zero, so that a store of zeros would show as well.
  FillAllWords(0x5A5A);
  const PlantDataImage before = PlantData;
  RequestFrame = MakeRequest(5);
  EXPECT_EQ(SendRequestAndWait(), ExchangeResult::NoAnswer);
  EXPECT_EQ(PlantData.Area16, before.Area16);
  EXPECT_EQ(ConnectionFailures, 0);
  // Silence is not answered with a resend; only a damaged reply is.
  EXPECT_EQ(sim->Requests(), 1);
}

TEST_F(UdpExchangeLoopback, SendErrorRunsConnectionFailed) {
  int hookRuns = 0;
  ConnectionFailedHook = [&hookRuns] { ++hookRuns; };
  LoggerAddress = "";  // no address at all: fails before anything is sent
  Request(3);
  EXPECT_EQ(ConnectionFailures, 1);
  EXPECT_EQ(hookRuns, 1);
}

TEST_F(UdpExchangeLoopback, ShortDatagramLeavesTheEarlierBytesBehind) {
  const auto sim = StartSim(kSimAddress);
  // The order matters: block 3 fills 205 bytes of ReplyArea, then the sync reply of block 1
  // overwrites just the first nine. Bytes 9 to 204 must still be those of block 3.
  Request(3);
  Request(1);
  const PlantDataImage served = sim->DataSet();
  const std::vector<std::uint8_t> data = BuildReply(served, 3), sync = BuildReply(served, 1);
  ASSERT_EQ(ReplyReceived, 9);
  EXPECT_TRUE(std::equal(sync.begin(), sync.end(), ReplyArea.begin()));
  EXPECT_TRUE(std::equal(data.begin() + 9, data.end(), ReplyArea.begin() + 9));
  EXPECT_EQ(PlantData.SyncBytes, served.SyncBytes);
}

TEST_F(UdpExchangeLoopback, ChangedAddressSendsTheNextRequestToTheNewHost) {
  const auto first = StartSim(kSimAddress, {}, 1);
  const auto second = StartSim(kOtherSimAddress, {}, 2);
  const PlantDataImage secondData = second->DataSet();
  // If both loggers held the same data, the comparison at the end could not tell which of them
  // answered.
  ASSERT_NE(first->DataSet().Area16B, secondData.Area16B);
  Request(22);
  LoggerAddress = kOtherSimAddress;
  Request(22);
  EXPECT_EQ(first->Requests(), 1);
  EXPECT_EQ(second->Requests(), 1);
  ExpectBlockEquals(22, secondData);
}

TEST_F(UdpExchangeLoopback, ForeignSendersDatagramIsIgnored) {
  RawSocket foreign(kForeignAddress);
  ASSERT_TRUE(foreign.Ok());
  PlantDataImage fake;
  for (int w = 0; w < kWordsPerBlock; ++w) fake.SetWord(7, w, 0xABCD);
  // A well-formed reply with a correct block number, so nothing but its sender gives a reason to
  // ignore it.
  const std::vector<std::uint8_t> fakeReply = BuildReply(fake, 7);
  // Declared before sim, as are foreign and fakeReply: the observer uses all three by reference,
  // and sim is destroyed first. Atomic, so that the observer may set it from another thread.
  std::atomic<bool> sent{false};
  // The foreign datagram goes to the client's port before the logger's late answer.
  const auto sim = StartSim(kSimAddress, FaultSettings{.delayMs = 300}, 1, [&](const SimPeer& from, const SimAnswer&) {
    foreign.SendTo(from.address, from.port, fakeReply);
    sent = true;
  });
  Request(3);
  ASSERT_TRUE(sent);
  // Block 7 still has the zeros of an empty image, not 0xABCD, while the logger's late block 3 did
  // arrive.
  ExpectBlockEquals(7, PlantDataImage{});
  ExpectBlockEquals(3, sim->DataSet());
}

TEST_F(UdpExchangeLoopback, DamagedRepliesAreNotStoredAndResentAtMostThreeTimes) {
  const struct {
    const char* name;
    FaultSettings faults;
  } cases[] = {{"bad checksum", {.corrupt = 1}}, {"truncated", {.truncate = 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one pass of the loop, so its address and port are free again before the next case
    // binds them.
    const auto sim = StartSim(kSimAddress, c.faults);
    FillAllWords(0x1234);
    const PlantDataImage before = PlantData;
    Request(5);
    // The first request plus the resends: with three resends the logger sees four requests, and
    // the fourth damaged reply ends the exchange.
    EXPECT_EQ(sim->Requests(), 1 + kMaxResends);
    EXPECT_EQ(PlantData.Area16, before.Area16);
    EXPECT_EQ(ConnectionFailures, 0);
  }
}

TEST_F(UdpExchangeLoopback, ReplyForAnotherBlockIsStoredAsThatBlock) {
  // The logger answers a request for block 9 with block 10. The block number in the reply decides
  // where the words go, so block 9 stays empty, and the mismatch causes no resend.
  const auto sim = StartSim(kSimAddress, FaultSettings{.wrongBlock = 1});
  Request(9);
  ExpectBlockEquals(10, sim->DataSet());
  ExpectBlockEquals(9, PlantDataImage{});
  EXPECT_EQ(sim->Requests(), 1);
}

TEST_F(UdpExchangeLoopback, EveryRequestLeavesFromTheOneSocket) {
  std::mutex mutex;
  std::vector<std::uint16_t> ports;
  const auto sim = StartSim(kSimAddress, {}, 1, [&](const SimPeer& from, const SimAnswer&) {
    std::lock_guard<std::mutex> lock(mutex);
    ports.push_back(from.port);
  });
  for (int block : {1, 2, 3, 2}) Request(block);
  // The observer writes ports under the same mutex, so the test takes it for reading too.
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(std::count(ports.begin(), ports.end(), ports.front()), 4);
}

// While the logger keeps the program waiting, an event queued meanwhile (a web
// request, a menu action) is handled before the exchange's time-out.
TEST_F(UdpExchangeLoopback, QueuedEventRunsWhileTheExchangeIsPending) {
  const auto sim = StartSim(kSimAddress, FaultSettings{.silent = true});
  Schedule = ScheduleHooks{};
  CycleSecond = kWaitingForSync;
  // The tick sends its request and returns with the exchange still open; the rest of the tick runs
  // when the exchange ends.
  Timer2Timer();
  ASSERT_TRUE(ExchangePending());

  bool ranWhilePending = false;
  int secondThen = -1;
  QEventLoop loop;
  // Due on the first turn of the loop, long before a silent logger's time-out, so both values are
  // taken in the middle of the tick.
  QTimer::singleShot(0, [&] {
    ranWhilePending = ExchangePending();
    secondThen = CycleSecond;
  });
  RunOnLink([&] { loop.quit(); });  // runs once the exchange has ended
  // Ends the loop after five seconds if the exchange never does, so the test fails instead of
  // hanging.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();

  EXPECT_TRUE(ranWhilePending);
  EXPECT_EQ(secondThen, kWaitingForSync);  // the tick had not ended yet
  EXPECT_FALSE(ExchangePending());
  EXPECT_EQ(CycleSecond, kWaitingForSync);
  EXPECT_EQ(sim->Requests(), 1);
}

}  // namespace
