#pragma once
// The service's MQTT topics under its prefix (default quorvan/<plant>).

#include <string>

struct Topics {
  std::string prefix;

  std::string Status() const { return prefix + "/status"; }
  // "online" while the states are the logger's current ones, "offline" while its problem is on.
  std::string Data() const { return prefix + "/data"; }
  std::string State() const { return prefix + "/state"; }
  std::string Health() const { return prefix + "/health"; }
  std::string LoggerProblem() const { return prefix + "/problem/logger"; }
  std::string Performance() const { return prefix + "/performance"; }
  std::string PerformanceProblem() const { return prefix + "/problem/performance"; }
  std::string InverterState(int k) const { return prefix + "/inverter/" + std::to_string(k) + "/state"; }
  std::string InverterProblem(int k) const { return prefix + "/inverter/" + std::to_string(k) + "/problem"; }
};

inline constexpr const char* kOnline = "online";
inline constexpr const char* kOffline = "offline";

// A message with its topic; every message of the service is retained, QoS 1.
struct MqttMessage {
  std::string topic;
  std::string payload;
};
