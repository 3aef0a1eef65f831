#pragma once
// Home Assistant discovery: one retained config per value under
// <prefix>/sensor/quorvan_<plant>/<key>/config, and per problem flag under
// <prefix>/binary_sensor/quorvan_<plant>/<key>/config. Pure code.

#include <string>
#include <vector>

#include "Topics.h"

struct DiscoverySettings {
  std::string plant;                    // a valid plant name
  std::string prefix = "homeassistant";
  Topics topics;                        // where the states are published
  std::string version;                  // the device's sw_version
};

// The plant's values and the logger's problem flag.
std::vector<MqttMessage> PlantDiscoveryConfigs(const DiscoverySettings& s);
// Inverter k's power, today's and year energy, and its problem flag.
std::vector<MqttMessage> InverterDiscoveryConfigs(const DiscoverySettings& s, int k);
// Yesterday's performance ratio (in %) and specific yield, and the flag of
// the plant problem "Anlage unter Erwartung".
std::vector<MqttMessage> PerformanceDiscoveryConfigs(const DiscoverySettings& s);
