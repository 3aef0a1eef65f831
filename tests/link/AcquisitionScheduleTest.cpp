// The minute cycle over an in-memory logger: the state table of one tick, the
// status texts, whole minutes on a simulated clock, and the block sequence.

#include "AcquisitionSchedule.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>

#include "AppTestSupport.h"
#include "PlantData.h"
#include "ScratchText.h"
#include "TestSupport.h"

namespace {
constexpr const char* kUnchanged = "(unchanged)";

class ScheduleTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    CycleSecond = kWaitingForSync;
    BlockStep = 3;
    SyncReceived = false;
    Schedule.setBlockTimerEnabled = [this](bool on) {
      blockTimerOn = on;
      ++blockTimerSwitches;
    };
    Schedule.deriveScalesAndRefresh = [this] { ++refreshes; };
    Schedule.showStatus = [this](const std::string& text) { status = text; };
  }
  void TearDown() override {
    Schedule = ScheduleHooks{};
    PlantTest::TearDown();
  }

  FakeLogger logger;
  bool blockTimerOn = false;
  int blockTimerSwitches = 0;
  int refreshes = 0;
  std::string status = kUnchanged;
};

// ---- One tick of Timer2, by its start value.

struct TickCase {
  int start;
  bool asksSync;        // the tick asks for block 1
  int endNoReply;
  int endWithReply;     // when block 1 is answered in the tick (only where asked)
  bool startsBlocks;
  bool refreshes;
};

constexpr TickCase kTickCases[] = {
    {100, true, 100, 4, false, false},
    {0, false, 1, 0, false, false},
    {3, false, 4, 0, false, false},
    {4, false, 5, 0, true, false},
    {5, false, 6, 0, false, false},
    {27, false, 28, 0, false, false},
    {28, false, 29, 0, false, true},
    {29, false, 30, 0, false, false},
    {30, true, 31, 3, false, false},
    {31, false, 32, 0, false, false},
    {32, false, 33, 0, false, false},
    {33, true, 34, 3, false, false},
    {34, false, 35, 0, false, false},
    {45, true, 46, 3, false, false},
    {56, false, 57, 0, false, false},
    {57, true, 58, 3, false, false},
    {58, false, 59, 0, false, false},
    {59, true, 59, 3, false, false},
};

// Every row without a reply, and with one where the tick asks for block 1.
std::vector<std::pair<TickCase, bool>> TickRuns() {
  std::vector<std::pair<TickCase, bool>> runs;
  for (const TickCase& c : kTickCases) {
    runs.emplace_back(c, false);
    if (c.asksSync) runs.emplace_back(c, true);
  }
  return runs;
}

class TickTable : public ScheduleTest, public ::testing::WithParamInterface<std::pair<TickCase, bool>> {};

TEST_P(TickTable, EndValueAndActions) {
  const auto& [c, reply] = GetParam();
  logger.answerSync = reply;
  CycleSecond = c.start;
  BlockStep = 17;
  SyncReceived = true;

  Timer2Timer();

  EXPECT_EQ(CycleSecond, reply ? c.endWithReply : c.endNoReply);
  EXPECT_EQ(logger.requested, c.asksSync ? std::vector<int>{1} : std::vector<int>{});
  if (c.asksSync) EXPECT_EQ(SyncReceived, reply);  // cleared by the request, set by its reply
  else EXPECT_TRUE(SyncReceived);                  // untouched
  EXPECT_EQ(blockTimerOn, c.startsBlocks);
  EXPECT_EQ(BlockStep, c.startsBlocks ? 3 : 17);
  EXPECT_EQ(refreshes, c.refreshes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Schedule, TickTable, ::testing::ValuesIn(TickRuns()), [](const auto& info) {
  return "start" + std::to_string(info.param.first.start) + (info.param.second ? "_reply" : "_silent");
});

// ---- The status line after a tick.

struct StatusCase {
  const char* name;
  int start;
  bool syncBefore;
  bool reply;
  const char* text;
};

constexpr StatusCase kStatusCases[] = {
    {"waiting", 100, false, false, "  ---------    System wartet PC Synchronisierung"},
    {"sync_reply_while_waiting", 100, false, true, "  04 Sekunden    Datenübertragung ==> PC"},
    {"first_tick_after_weiter", 0, false, false, "  01 Sekunden    Synchronisierung ==> PC"},
    {"transfer", 26, true, false, "  27 Sekunden    Datenübertragung ==> PC"},
    {"unsynchronised_transfer", 26, false, false, "  27 Sekunden    Synchronisierung ==> PC"},
    {"second_28_keeps_text", 27, true, false, kUnchanged},
    {"evaluation", 28, true, false, "  29 Sekunden    Datenauswertung"},
    {"second_30_keeps_text", 29, true, false, kUnchanged},
    {"waits", 30, true, false, "  31 Sekunden    System wartet "},
    {"waits_at_59", 59, true, false, "  59 Sekunden    System wartet "},
    {"sync_reply_at_30", 30, false, true, "  03 Sekunden    Datenübertragung ==> PC"},
};

class StatusTexts : public ScheduleTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTexts, AfterOneTick) {
  const StatusCase& c = GetParam();
  CycleSecond = c.start;
  SyncReceived = c.syncBefore;
  logger.answerSync = c.reply;
  Timer2Timer();
  EXPECT_EQ(status, c.text);
  if (std::string(c.text) != kUnchanged) {
    EXPECT_EQ(ScratchText, c.text);  // formatted through the scratch text
  }
}

INSTANTIATE_TEST_SUITE_P(Schedule, StatusTexts, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Whole minutes on a simulated clock: Timer2 every 1000 ms, Timer4 every
// 600 ms from when it is switched on.

struct Event {
  int ms;
  int tick;    // number of the Timer2 tick it happened in or after
  int block;   // requested block
};

class MinuteClock : public ScheduleTest {
 protected:
  void SetUp() override {
    ScheduleTest::SetUp();
    Schedule.setBlockTimerEnabled = [this](bool on) {
      blockTimerOn = on;
      if (on) nextBlockTick = now + 600;
    };
    Schedule.deriveScalesAndRefresh = [this] { refreshTicks.push_back(tick); };
  }

  // Runs the timers for `ticks` Timer2 ticks; `answerSyncAt` lists the ticks
  // whose block-1 requests are answered.
  void Run(int ticks, const std::vector<int>& answerSyncAt = {}) {
    for (int i = 0; i < ticks; ++i) {
      const int due = now + 1000;
      while (blockTimerOn && nextBlockTick <= due) {
        now = nextBlockTick;
        nextBlockTick += 600;
        Observe([] { Timer4Timer(); });
      }
      now = due;
      ++tick;
      logger.answerSync = std::count(answerSyncAt.begin(), answerSyncAt.end(), tick) > 0;
      Observe([] { Timer2Timer(); });
      secondsAfterTick[tick] = CycleSecond;
    }
  }

  template <class F>
  void Observe(F step) {
    const std::size_t before = logger.requested.size();
    step();
    for (std::size_t i = before; i < logger.requested.size(); ++i) events.push_back({now, tick, logger.requested[i]});
  }

  std::vector<Event> BlockEvents(int block) const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.block == block) out.push_back(e);
    return out;
  }

  std::vector<Event> DataEvents() const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.block != 1) out.push_back(e);
    return out;
  }

  int now = 0;
  int tick = 0;
  int nextBlockTick = 0;
  std::vector<Event> events;
  std::vector<int> refreshTicks;
  std::map<int, int> secondsAfterTick;
};

std::vector<int> BlocksOf(const std::vector<Event>& events) {
  std::vector<int> out;
  for (const Event& e : events) out.push_back(e.block);
  return out;
}

std::vector<int> Blocks2To31() {
  std::vector<int> blocks(30);
  std::iota(blocks.begin(), blocks.end(), 2);
  return blocks;
}

TEST_F(MinuteClock, TypicalSynchronisedMinute) {
  // Waiting at the end of a minute; block 1 is answered in tick 1 (second 59)
  // and again in tick 32 (second 33).
  CycleSecond = 59;
  const int T = 1, next = 32;
  Run(62, {T, next});

  EXPECT_EQ(secondsAfterTick[T], 3);
  // The block sequence starts at tick T+2 and asks for 2..31, 600 ms apart,
  // done long before the refresh at T+26.
  std::vector<Event> data = DataEvents();
  ASSERT_GE(data.size(), 30u);
  data.resize(30);
  EXPECT_EQ(BlocksOf(data), Blocks2To31());
  EXPECT_EQ(data.front().ms, (T + 2) * 1000 + 600);
  for (std::size_t i = 1; i < data.size(); ++i) EXPECT_EQ(data[i].ms - data[i - 1].ms, 600);
  EXPECT_LT(data.back().tick, T + 26);
  EXPECT_EQ(refreshTicks, (std::vector<int>{T + 26, next + 26}));

  // Block 1 is asked for again at second 30 (tick T+28) and 33 (T+31), whose
  // reply starts the next minute; its second 30 is tick next+28.
  std::vector<int> syncTicks;
  for (const Event& e : BlockEvents(1)) syncTicks.push_back(e.tick);
  EXPECT_EQ(syncTicks, (std::vector<int>{T, T + 28, T + 31, next + 28}));
  EXPECT_EQ(secondsAfterTick[next], 3);
  const std::vector<Event> all = DataEvents();
  ASSERT_EQ(all.size(), 60u);
  EXPECT_EQ(all[30].ms, (next + 2) * 1000 + 600);
}

TEST_F(MinuteClock, WithoutReplyAsksAtFixedSecondsThenEverySecond) {
  CycleSecond = 29;
  Run(40);
  std::vector<int> seconds;  // the second each block-1 request was made at
  int second = 29;
  for (int t = 1; t <= 40; ++t) {
    for (const Event& e : BlockEvents(1))
      if (e.tick == t) seconds.push_back(second);
    second = secondsAfterTick[t];
  }
  std::vector<int> expected{30, 33, 35, 37, 39, 41, 43, 45, 47, 49, 51, 53, 55, 57};
  expected.insert(expected.end(), 10, 59);  // ticks 31..40 all start at 59
  EXPECT_EQ(seconds, expected);
  EXPECT_EQ(status, "  59 Sekunden    System wartet ");
}

TEST_F(MinuteClock, WaitingAsksEverySecondAndNothingElse) {
  Run(10);
  EXPECT_EQ(BlocksOf(events), std::vector<int>(10, 1));
  EXPECT_EQ(CycleSecond, kWaitingForSync);
  EXPECT_FALSE(blockTimerOn);
  EXPECT_TRUE(refreshTicks.empty());
  EXPECT_EQ(status, "  ---------    System wartet PC Synchronisierung");
}

TEST_F(MinuteClock, WeiterCycleStartsAtOnceWithoutBlock1) {
  CycleSecond = 0;  // as "Weiter" leaves it
  Run(1);
  EXPECT_EQ(status, "  01 Sekunden    Synchronisierung ==> PC");
  Run(29);
  // Blocks from second 4 on, the refresh at second 28, block 1 at second 30.
  EXPECT_EQ(BlocksOf(DataEvents()), Blocks2To31());
  EXPECT_EQ(DataEvents().front().tick, 5);
  EXPECT_EQ(refreshTicks, std::vector<int>{29});
  EXPECT_EQ(BlocksOf(BlockEvents(1)).size(), 0u);
  Run(1);
  EXPECT_EQ(BlocksOf(BlockEvents(1)).size(), 1u);
  EXPECT_EQ(BlockEvents(1).front().tick, 31);
}

// ---- Timer4 alone.

TEST_F(ScheduleTest, BlockSequenceAsksForBlocks2To31ThenStops) {
  BlockStep = 3;
  blockTimerOn = true;
  int steps = 0;
  while (blockTimerOn && steps < 100) {
    Timer4Timer();
    ++steps;
  }
  EXPECT_EQ(steps, 31);  // 30 requests, then the step that switches the timer off
  EXPECT_EQ(logger.requested, Blocks2To31());
  EXPECT_EQ(BlockStep, 34);
  EXPECT_FALSE(SyncReceived);  // the sequence does not touch it
}

TEST_F(ScheduleTest, RequestFramesCarryTheBlockNumber) {
  BlockStep = 3;
  Timer4Timer();
  EXPECT_EQ(RequestFrame, MakeRequest(2));
  CycleSecond = kWaitingForSync;
  Timer2Timer();
  EXPECT_EQ(RequestFrame, MakeRequest(1));
}

TEST_F(ScheduleTest, DataBlocksLandInPlantData) {
  logger.answerData = true;
  BlockStep = 3;
  for (int i = 0; i < 31; ++i) Timer4Timer();
  EXPECT_EQ(PlantData.Word(2, 0), FakeWord(2, 0));
  EXPECT_EQ(PlantData.Word(21, 99), FakeWord(21, 99));
  EXPECT_EQ(PlantData.Word(31, 50), FakeWord(31, 50));
}

TEST_F(ScheduleTest, LateBlock1ReplyInTheSequenceRestartsTheMinute) {
  // A logger that answers a data request with block 1.
  class LateSync final : public DatagramTransport {
   public:
    LateSync() { SetTransport(this); }
    ~LateSync() override { SetTransport(nullptr); }
    void Send(const std::string&, std::uint16_t, const std::uint8_t*, std::size_t) override {}
    int Receive(std::uint8_t* buffer, std::size_t, int) override {
      const auto reply = MakeReply(1, {1, 2, 3, 4});
      std::copy(reply.begin(), reply.end(), buffer);
      return int(reply.size());
    }
  } late;
  CycleSecond = 12;
  BlockStep = 10;
  Timer4Timer();
  EXPECT_EQ(CycleSecond, 2);
  EXPECT_TRUE(SyncReceived);
}

TEST_F(ScheduleTest, SendErrorRunsTheFailurePathAndTheTickGoesOn) {
  int failures = 0;
  ConnectionFailedHook = [&] { ++failures; };
  logger.failSend = true;
  CycleSecond = 30;
  Timer2Timer();
  ConnectionFailedHook = nullptr;
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(CycleSecond, 31);
  EXPECT_EQ(status, "  31 Sekunden    System wartet ");
}
}  // namespace
