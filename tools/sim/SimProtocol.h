#pragma once
// The logger's side of the link frames: reading a request, building the reply
// for a block of an image, and the faults the simulator can put on a reply.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "LoggerFrames.h"
#include "PlantData.h"

// What can go wrong with an answer, by name, so tests ask for one directly.
enum class SimFault {
  None,
  NoAnswer,     // the request is swallowed
  BadChecksum,  // the reply's checksum byte is off by one
  Truncated,    // only the first half of the reply is sent
  WrongBlock,   // the reply carries the next data block instead
};
const char* SimFaultName(SimFault fault);

// Fault switches: the four probabilities (adding up to at most 1) are tried
// in this order for each good request, from one uniform draw.
struct FaultSettings {
  double drop = 0;
  double corrupt = 0;
  double truncate = 0;
  double wrongBlock = 0;
  int delayMs = 0;      // every reply goes out this much later
  bool silent = false;  // never answer
};

// The fault for a uniform draw u in [0, 1).
SimFault PickFault(const FaultSettings& faults, double u);

// The block a WrongBlock reply carries instead of `block`: the next data
// block, 31 wrapping to 2 (a block-1 request gets block 2).
int WrongBlockFor(int block);

// Applies BadChecksum or Truncated to a built reply.
void DamageReply(std::vector<std::uint8_t>& reply, SimFault fault);
