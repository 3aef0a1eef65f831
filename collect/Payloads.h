#pragma once
// The service's payloads: compact single-line JSON, every key always present
// (null when there is no value); W, W/m², °C and counts as integers, kWh with
// at most two decimals. One function per payload: MQTT, the web view and the
// metrics all use them, so the figures never disagree.

#include <cstdint>
#include <optional>
#include <string>

#include "LinkHealth.h"
#include "PlantValues.h"

// The relay, when the service runs one.
struct RelayHealth {
  bool listening = false;  // its socket is bound and read
  long answers = 0;        // replies sent since the start
  long dropped = 0;        // datagrams refused or replies not sent, since the start
};

// The archive, when the service keeps one.
struct ArchiveHealth {
  bool writing = true;                 // the newest write worked
  std::optional<std::string> problem;  // why not, while it does not
  std::int64_t waitingRows = 0;        // rows kept until they can be written
};

// How the link to the logger is doing, as the health payload reports it.
struct HealthValues {
  long cycles = 0;             // block sequences ended
  int blocksReceived = 0;      // data blocks the newest sequence received, of 30
  int blocksMissed = 0;        // ... and missed
  long blocksMissedTotal = 0;  // requests without a good reply since start (the metrics' counter)
  long resends = 0;            // requests sent again after a bad reply, since start
  std::optional<std::string> lastCycle;  // host time (UTC) the newest sequence ended, ISO 8601
  std::optional<std::int64_t> dataAgeS;  // seconds since the newest complete sequence
  std::string logger = "answering";      // LoggerSilenceKey of the logger now
  int viewers = 0;                       // relay viewers heard from in the last 5 minutes
  // Messages to the owner (null when none are configured): how many wait, the latest delivery problem.
  std::optional<std::int64_t> messagesWaiting;
  std::optional<std::string> messageProblem;
  std::optional<RelayHealth> relay;      // null: no relay
  std::optional<ArchiveHealth> archive;  // null: no archive
};

// The figures of the link health now; lastCycle is kept by the caller.
HealthValues HealthValuesOf(const LinkHealthState& health, std::optional<std::string> lastCycle);

std::string StatePayload(const PlantValues& v);
std::string InverterStatePayload(const InverterValues& v);
std::string HealthPayload(const HealthValues& v);
// "ON" or "OFF", the problem flags' plain payload.
const char* ProblemPayload(bool problem);

// A kWh figure as the payloads write it: rounded to 2 decimals, shortest form,
// decimal point whatever the locale ("12.3", "0", "1234.56"); the CSV files
// write kWh with two decimals always (CsvKwhText).
std::string JsonKwhText(double kwh);
