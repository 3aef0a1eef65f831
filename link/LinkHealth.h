#pragma once
// How the link to the logger is doing: per block the replies, resends and
// misses, the logger's clock at the last good reply, and which blocks the
// running block sequence has received. The exchange and the decoder keep it
// up to date; the archive, the service and the health panel read it.

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>

// The logger's date and clock words (block 2 words 13..17) as they stood.
struct LoggerStamp {
  std::uint32_t day = 0, month = 0, year = 0, hour = 0, minute = 0;  // year: since 1900
};

struct BlockHealth {
  long replies = 0;   // good replies stored
  long resends = 0;   // requests sent again after a bad reply
  long misses = 0;    // requests that ended without a good reply
  std::optional<LoggerStamp> lastGood;
};

struct LinkHealthState {
  using Clock = std::chrono::steady_clock;
  std::array<BlockHealth, 32> blocks{};          // index = block number 1..31
  std::bitset<32> sequenceReceived;               // blocks stored since the sequence began
  long sequences = 0;                             // block sequences ended (second 28)
  long completeSequences = 0;                     // ... with all 30 data blocks
  std::optional<Clock::time_point> lastComplete;  // end of the newest complete sequence
  std::optional<Clock::time_point> lastSync;      // the newest block-1 reply

  void Clear() { *this = LinkHealthState{}; }
  // Data blocks 2..31 received in the running (or just ended) sequence.
  int DataBlocksReceived() const;
  long TotalResends() const;
};

extern LinkHealthState LinkHealth;

inline constexpr int kDataBlocks = 30;

// How many of the data blocks 2..31 `received` holds.
int DataBlocksIn(const std::bitset<32>& received);

// Called by the decoder for each block it stores.
void NoteBlockStored(int block);
// Called by SendRequest when a request for `block` ends: resends made, and
// whether a good reply for it was stored.
void NoteRequestDone(int block, int resends, bool stored);
// The block sequence starts (second 4) and ends (second 28).
void NoteSequenceStart();
void NoteSequenceEnd();
// Seconds since the newest complete sequence ended; empty when none has.
std::optional<double> DataAgeSeconds();
