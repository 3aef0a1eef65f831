#pragma once
// The command line of quorvan-sim, read into plain settings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "SimClock.h"
#include "SimPlant.h"
#include "SimProtocol.h"

struct SimOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 5432;
  PlantConfig plant;
  std::optional<LoggerTime> clock;  // none: the host's clock
  double speed = 1.0;
  std::string snapshot;             // empty: synthetic blocks 2..21
  FaultSettings faults;
  std::vector<int> inverterFaults;  // counters 1..N that produce nothing, as given
  std::optional<double> durationS;
  // --since: the modules age from this day; none: from the recording start.
  std::optional<LoggerTime> since;
  // --fill-archive: write the days from `fillFrom` to `fillTo` into an archive, without the network.
  std::string fillArchive;
  std::optional<LoggerTime> fillFrom, fillTo;
  std::string plantName = "plant";
  bool listClear = false;  // print the days the fill made cloudless
  bool verbose = false;
};

extern const char* const kSimUsage;
// "quorvan-sim 1.0"
extern const char* const kSimVersion;

// The options of an argument list (without the program name).
ParsedOptions<SimOptions> ParseSimOptions(const std::vector<std::string>& args);

// The plant to simulate: the plant options with the faulted inverters; its
// modules age from --since, else from the recording start seen at the clock's
// start (or the fill's first day). A fill and a live logger of one plant
// agree only with the same --since: their recording starts differ.
PlantConfig SimPlantConfig(const SimOptions& options);

// The start message: where the logger listens and what it serves.
std::string DescribeSimOptions(const SimOptions& options);
