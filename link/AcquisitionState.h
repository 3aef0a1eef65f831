#pragma once
// State of the minute cycle. The reply decoder sets CycleSecond and
// SyncReceived; the schedule's timer steps drive the rest.

inline constexpr int kWaitingForSync = 100;

extern int CycleSecond;     // 0..59 second of the cycle; 100 waiting for block 1
extern int BlockStep;       // 3..34, block BlockStep - 2 is asked for at steps 4..33
extern bool SyncReceived;   // set by a block-1 reply, cleared by each block-1 request
