#include "AcquisitionSchedule.h"

#include <array>

#include "LinkFrames.h"
#include "LinkHealth.h"
#include "ScratchText.h"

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

void RequestBlock(int block) {
  RequestFrame = MakeRequest(block);
  SendRequest();
}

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

void RequestSync() {
  SyncReceived = false;
  RequestBlock(1);
}

void Timer2Timer() {
  if (CycleSecond == kWaitingForSync) {
    RequestSync();  // a block-1 reply sets CycleSecond to 2 meanwhile
    ++CycleSecond;
  }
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
  for (const int s : kResyncSeconds)
    if (CycleSecond == s) RequestSync();
  if (CycleSecond < kLastSecond) ++CycleSecond;
  ShowStatusText();
}

void Timer4Timer() {
  ++BlockStep;
  if (BlockStep >= kFirstBlockStep + 1 && BlockStep <= kLastBlockStep) RequestBlock(BlockStep - 2);
  if (BlockStep == kBlockStepDone && Schedule.setBlockTimerEnabled) Schedule.setBlockTimerEnabled(false);
}
