#pragma once
// The simulated data logger without its socket: it prepares a new data set
// whenever its minute changes, answers block 1 once per data set and every
// data block from the current set, and puts faults on its answers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "PlantData.h"
#include "SimPlant.h"
#include "SimProtocol.h"

struct SimAnswer {
  int block = 0;                 // block asked for; 0 when the request was no good
  SimFault fault = SimFault::None;
  bool syncHeldBack = false;     // block 1 asked again after this minute's answer
  bool silent = false;
  std::vector<std::uint8_t> datagram;  // empty: nothing is sent
  int delayMs = 0;
};
// One line for the simulator's log, such as "block 3: 205 bytes".
std::string DescribeAnswer(const SimAnswer& answer);

class SimLogger {
 public:
  // snapshot: the bytes of a snapshot file that replace blocks 2..21 of every
  // data set (none when empty).
  SimLogger(const PlantConfig& plant, const FaultSettings& faults, std::vector<std::uint8_t> snapshot = {});

  // The answer to one received datagram during logger minute `now`. The first
  // call starts a data set, so block 1 is answered at once after a start.
  SimAnswer Answer(const std::uint8_t* data, std::size_t size, long long now);

  // The data set of logger minute `now` (prepared if the minute changed).
  const PlantDataImage& DataSet(long long now);
  void SetFaults(const FaultSettings& faults) { faults_ = faults; }

 private:
  SimPlant plant_;
  FaultSettings faults_;
  std::vector<std::uint8_t> snapshot_;
  std::mt19937_64 random_;
  PlantDataImage image_;
  std::optional<long long> dataSetMinute_;
  bool syncPending_ = false;
};
