#pragma once
// Where the service's MQTT broker is and how it is reached: plain settings,
// so the service's state needs nothing of the client to hold them.

#include <chrono>
#include <cstdint>
#include <string>

struct MqttSettings {
  std::string host;
  std::uint16_t port = 1883;
  std::string clientId;
  std::string user;        // empty: no login
  std::string password;    // read from a file; never logged
  std::string caFile;      // empty: no TLS
  std::string willTopic;   // last will "offline", retained
  int keepAliveS = 60;
  // How long the connection may be down before the client is made anew.
  std::chrono::milliseconds restartAfter{90'000};
  // How long a first connection may take before it is reported.
  std::chrono::milliseconds reportAfter{5'000};
};
