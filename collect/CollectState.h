#pragma once
// What the service is set to do, and what it knows after the latest sequence
// (the web view, the notices and the MQTT publisher read it).

#include <QString>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "AlertRules.h"
#include "LoggerSilence.h"
#include "MqttSettings.h"
#include "Payloads.h"
#include "PlantPerformance.h"
#include "PlantValues.h"

struct CollectSettings {
  std::string loggerHost;
  std::uint16_t loggerPort = 5432;
  std::optional<QString> archive;              // none: no archive
  QString plant = "plant";
  std::optional<MqttSettings> mqtt;            // none: no MQTT
  std::string topic;                           // the states' prefix
  std::optional<std::string> discoveryPrefix;  // none: no discovery configs
  std::string haStatusTopic = "homeassistant/status";  // its "online": discovery again
  std::string version;
  bool verbose = false;
  bool fleet = false;  // the web view's /fleet
  // The schedule's timers; tests run the minute in less time.
  int cycleTickMs = 1000;
  int blockTickMs = 600;
  std::chrono::milliseconds healthEvery{60'000};
  std::chrono::milliseconds loggerSilence = LoggerAlert::kSilence;
  std::chrono::milliseconds probeAfter = LoggerSilenceWatch::kProbeAfter;  // without a block-1 answer
  std::chrono::milliseconds probeEvery = LoggerSilenceWatch::kProbeEvery;
};

// What the service knows after the latest sequence: the web view reads it.
struct CollectState {
  bool hasData = false;  // a sequence has received data blocks
  PlantValues plant;
  std::vector<InverterValues> inverters;
  HealthValues health;
  bool loggerProblem = false;
  LoggerSilence logger = LoggerSilence::Answering;  // why the logger is silent, when it is
  std::array<bool, kAlertInverters> inverterProblems{};
  // The plant below its expectation: raised from yesterday's figures, or
  // restored as reported before a restart until the figures clear it.
  bool performanceProblem = false;
  // Yesterday's performance, read after the first sequence of each logger day.
  std::optional<PerformanceYesterday> performance;
};

// A line for the operator on stderr (journald adds the time).
void SayLine(const QString& line);
