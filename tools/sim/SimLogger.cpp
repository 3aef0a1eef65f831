/*
 * Answers request datagrams from a data set that is rebuilt when the logger minute changes. Answer
 * parses the request, brings the set up to date through DataSet, then decides on silence, the
 * once-per-set block 1 and a drawn fault before it builds the reply. DescribeAnswer words the
 * result for a log.
 */
#include "SimLogger.h"

#include "Snapshot.h"

std::string DescribeAnswer(const SimAnswer& answer) {
  if (answer.block == 0) return "not a request: no answer";
  std::string text = "block " + std::to_string(answer.block) + ": ";
  // Silent and held-back answers have an empty datagram too, so they are told apart before the
  // fault case.
  if (answer.silent) return text + "silent";
  if (answer.syncHeldBack) return text + "no answer (block 1 already answered this minute)";
  if (answer.datagram.empty()) return text + "no answer (fault)";
  text += std::to_string(answer.datagram.size()) + " bytes";
  if (answer.fault != SimFault::None) text += std::string(" (") + SimFaultName(answer.fault) + ")";
  if (answer.delayMs > 0) text += " after " + std::to_string(answer.delayMs) + " ms";
  return text;
}

SimLogger::SimLogger(const PlantConfig& plant, const FaultSettings& faults, std::vector<std::uint8_t> snapshot)
    : plant_(plant), faults_(faults), snapshot_(std::move(snapshot)), random_(plant.seed) {}

const PlantDataImage& SimLogger::DataSet(long long now) {
  if (dataSetMinute_ != now) {
    plant_.Fill(now, image_);
    if (!snapshot_.empty()) ApplySnapshot(image_, snapshot_.data(), snapshot_.size());
    dataSetMinute_ = now;
    syncPending_ = true;
  }
  return image_;
}

SimAnswer SimLogger::Answer(const std::uint8_t* data, std::size_t size, long long now) {
  SimAnswer answer;
  const std::optional<int> block = ParseRequest(data, size);
  if (!block) return answer;
  answer.block = *block;
  const PlantDataImage& image = DataSet(now);
  if (faults_.silent) {
    answer.silent = true;
    return answer;
  }
  if (answer.block == 1 && !syncPending_) {
    answer.syncHeldBack = true;
    return answer;
  }
  // The top 53 bits times 2^-53 give an even draw from 0 up to, but not including, 1.
  answer.fault = PickFault(faults_, double(random_() >> 11) * 0x1.0p-53);
  if (answer.fault == SimFault::NoAnswer) return answer;
  answer.datagram = BuildReply(image, answer.fault == SimFault::WrongBlock ? WrongBlockFor(answer.block) : answer.block);
  DamageReply(answer.datagram, answer.fault);
  answer.delayMs = faults_.delayMs;
  // A lost or damaged block 1 stays pending, so it can be asked for again in the same minute.
  if (answer.block == 1 && answer.fault == SimFault::None) syncPending_ = false;
  return answer;
}
