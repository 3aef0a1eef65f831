/*
 * Turns one random draw into at most one fault and damages an already built reply; NoAnswer and
 * WrongBlock pass through DamageReply unchanged.
 */
#include "SimProtocol.h"

#include "LinkFrames.h"

const char* SimFaultName(SimFault fault) {
  switch (fault) {
    case SimFault::None: return "none";
    case SimFault::NoAnswer: return "no answer";
    case SimFault::BadChecksum: return "bad checksum";
    case SimFault::Truncated: return "truncated";
    case SimFault::WrongBlock: return "wrong block";
  }
  return "?";
}

SimFault PickFault(const FaultSettings& faults, double u) {
  // The bound grows by each probability: with drop 0.1 and corrupt 0.2, a draw of 0.05 gives
  // NoAnswer, 0.25 gives BadChecksum, and 0.35 goes on to truncate.
  double bound = faults.drop;
  if (u < bound) return SimFault::NoAnswer;
  if (u < (bound += faults.corrupt)) return SimFault::BadChecksum;
  if (u < (bound += faults.truncate)) return SimFault::Truncated;
  if (u < (bound += faults.wrongBlock)) return SimFault::WrongBlock;
  return SimFault::None;
}

int WrongBlockFor(int block) { return block >= kLastBlock ? 2 : block + 1; }

void DamageReply(std::vector<std::uint8_t>& reply, SimFault fault) {
  if (reply.empty()) return;
  if (fault == SimFault::BadChecksum) reply.back() = std::uint8_t(reply.back() + 1);
  if (fault == SimFault::Truncated) reply.resize(reply.size() / 2);
}
