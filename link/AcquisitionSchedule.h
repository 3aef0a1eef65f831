#pragma once
// The minute cycle: block 1 is asked for until the logger answers, then the
// data blocks 2..31 follow one every 600 ms; at second 28 the window derives
// the scales and redraws; from second 30 block 1 is asked for again.
//
// Timer2Timer runs once a second, Timer4Timer every 600 ms while the block
// timer is on. A tick that sends a request stops there and runs the rest when
// the exchange has ended; a tick that falls due meanwhile runs once after it,
// as a late timer tick does. What a tick does outside the link goes through
// ScheduleHooks, which the window fills; an unset hook does nothing.

#include <functional>
#include <string>

#include "AcquisitionState.h"

struct ScheduleHooks {
  std::function<void(bool)> setBlockTimerEnabled;      // Timer4 on / off
  std::function<void()> blockSequenceEnded;            // second 28, before the redraw
  std::function<void()> deriveScalesAndRefresh;        // second 28
  std::function<void(const std::string&)> showStatus;  // text of the status line Edit1
};

extern ScheduleHooks Schedule;

// One tick of the one-second cycle.
void Timer2Timer();
// One step of the block sequence.
void Timer4Timer();
