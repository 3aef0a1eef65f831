/*
 * Keeps the counters and times in the global LinkHealth. The blocks noted between
 * NoteSequenceStart and NoteSequenceEnd decide whether a sequence counts as complete, and only a
 * complete one renews the time DataAgeSeconds measures from.
 */
#include "LinkHealth.h"

#include "PlantData.h"
#include "PlantFigures.h"

LinkHealthState LinkHealth;

int LinkHealthState::DataBlocksReceived() const {
  int n = 0;
  // Starts at 2 because block 1 sets its bit too but carries no data.
  for (int b = 2; b <= kLastBlock; ++b) n += sequenceReceived.test(std::size_t(b)) ? 1 : 0;
  return n;
}

long LinkHealthState::TotalResends() const {
  long n = 0;
  for (const BlockHealth& b : blocks) n += b.resends;
  return n;
}

void NoteBlockStored(int block) {
  if (block < kFirstBlock || block > kLastBlock) return;
  LinkHealth.sequenceReceived.set(std::size_t(block));
  if (block == 1) LinkHealth.lastSync = LinkHealthState::Clock::now();
}

void NoteRequestDone(int block, int resends, bool stored) {
  if (block < kFirstBlock || block > kLastBlock) return;
  BlockHealth& h = LinkHealth.blocks[std::size_t(block)];
  // Added before the miss is handled, so the resends of a failed request count as well.
  h.resends += resends;
  if (!stored) {
    ++h.misses;
    return;
  }
  ++h.replies;
  // Reads the clock out of PlantData, so the reply must be stored before this call; for blocks
  // other than 2 it is the clock the last stored block 2 brought.
  h.lastGood = LoggerStamp{LoggerDay(PlantData), LoggerMonth(PlantData), LoggerYearWord(PlantData), LoggerHour(PlantData),
                           LoggerMinute(PlantData)};
}

void NoteSequenceStart() { LinkHealth.sequenceReceived.reset(); }

void NoteSequenceEnd() {
  ++LinkHealth.sequences;
  if (LinkHealth.DataBlocksReceived() == kDataBlocks) {
    ++LinkHealth.completeSequences;
    LinkHealth.lastComplete = LinkHealthState::Clock::now();
  }
}

std::optional<double> DataAgeSeconds() {
  if (!LinkHealth.lastComplete) return std::nullopt;
  return std::chrono::duration<double>(LinkHealthState::Clock::now() - *LinkHealth.lastComplete).count();
}
