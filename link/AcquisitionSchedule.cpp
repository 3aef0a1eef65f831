#include "AcquisitionSchedule.h"

#include <algorithm>
#include <array>

#include "LinkFrames.h"
#include "LinkHealth.h"
#include "ScratchText.h"
#include "UdpExchange.h"

ScheduleHooks Schedule;

namespace {
constexpr int kBlockSequenceSecond = 4;
constexpr int kRefreshSecond = 28;
constexpr int kLastSecond = 59;
constexpr int kFirstBlockStep = 3;   // set at second 4; the first tick asks for block 2
constexpr int kLastBlockStep = 33;   // asks for block 31
constexpr int kBlockStepDone = 34;
// Seconds at which block 1 is asked for again; at 59 the cycle stays and asks every tick.
constexpr std::array<int, 15> kResyncSeconds{30, 33, 35, 37, 39, 41, 43, 45, 47, 49, 51, 53, 55, 57, 59};

// Sends the request; `then` runs when its exchange has ended.
void RequestBlock(int block, std::function<void()> then) {
  RequestFrame = MakeRequest(block);
  SendRequest([then = std::move(then)](ExchangeResult) {
    if (then) then();
  });
}

// Clears SyncReceived and asks for block 1.
void RequestSync(std::function<void()> then) {
  SyncReceived = false;
  RequestBlock(1, std::move(then));
}

// A tick that falls due while an earlier one still waits for the logger runs
// once when the link is free, as a late timer tick does.
bool g_cycleTickWaiting = false;
bool g_blockTickWaiting = false;

void ShowStatusText() {
  const int n = CycleSecond;
  if (n < kRefreshSecond) {
    FormatScratch(SyncReceived ? "  %02d Sekunden    Datenübertragung ==> PC"
                               : "  %02d Sekunden    Synchronisierung ==> PC",
                  n);
  } else if (n == 29) {
    FormatScratch("  %02d Sekunden    Datenauswertung", n);
  } else if (n >= 31 && n <= 60) {
    FormatScratch("  %02d Sekunden    System wartet ", n);
  } else if (n > 99) {
    FormatScratch("  ---------    System wartet PC Synchronisierung");
  } else {
    return;  // 28 and 30 keep the text of the second before
  }
  if (Schedule.showStatus) Schedule.showStatus(ScratchText);
}
}  // namespace

namespace {
// The parts of one Timer2 tick; each request stops the tick until its
// exchange ends.
void TickEnd() {
  if (CycleSecond < kLastSecond) ++CycleSecond;
  ShowStatusText();
}

void TickAfterSync() {
  if (CycleSecond == kWaitingForSync + 1) CycleSecond = kWaitingForSync;
  if (CycleSecond == kBlockSequenceSecond) {
    if (Schedule.setBlockTimerEnabled) Schedule.setBlockTimerEnabled(true);
    BlockStep = kFirstBlockStep;
    NoteSequenceStart();
  }
  if (CycleSecond == kRefreshSecond) {
    // The sequence is over: whoever keeps the data sees it before any page's write-back.
    NoteSequenceEnd();
    if (Schedule.blockSequenceEnded) Schedule.blockSequenceEnded();
    if (Schedule.deriveScalesAndRefresh) Schedule.deriveScalesAndRefresh();
  }
  if (std::find(kResyncSeconds.begin(), kResyncSeconds.end(), CycleSecond) != kResyncSeconds.end()) {
    RequestSync(TickEnd);
    return;
  }
  TickEnd();
}

void TickBegin() {
  if (CycleSecond == kWaitingForSync) {
    RequestSync([] {  // a block-1 reply sets CycleSecond to 2 meanwhile
      ++CycleSecond;
      TickAfterSync();
    });
    return;
  }
  TickAfterSync();
}

void BlockTick() {
  ++BlockStep;
  if (BlockStep == kBlockStepDone && Schedule.setBlockTimerEnabled) Schedule.setBlockTimerEnabled(false);
  if (BlockStep >= kFirstBlockStep + 1 && BlockStep <= kLastBlockStep) RequestBlock(BlockStep - 2, nullptr);
}
}  // namespace

void Timer2Timer() {
  if (g_cycleTickWaiting) return;
  g_cycleTickWaiting = true;
  RunOnLink([] {
    g_cycleTickWaiting = false;
    TickBegin();
  });
}

void Timer4Timer() {
  if (g_blockTickWaiting) return;
  g_blockTickWaiting = true;
  RunOnLink([] {
    g_blockTickWaiting = false;
    BlockTick();
  });
}
