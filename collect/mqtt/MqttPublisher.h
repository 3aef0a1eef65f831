#pragma once
// The service's MQTT side: the states, the health (after each sequence and at
// least every period), the data's availability, Home Assistant discovery
// (again on its birth message), yesterday's performance and the problem
// flags. It publishes what the cycle's state and the alerts give it and never
// decides a problem; nothing of it waits on the broker.

#include <QObject>
#include <QTimer>
#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CollectState.h"
#include "Discovery.h"
#include "MqttClient.h"
#include "Topics.h"

class MqttPublisher final : public QObject {
  Q_OBJECT
 public:
  // `state`: what it publishes; `health`: the health as of now, refreshed into the state.
  MqttPublisher(const CollectSettings& settings, const CollectState& state, std::function<HealthValues()> health,
                QObject* parent = nullptr);

  // Connects to the broker (when MQTT is on) and starts the health period.
  void Start();
  // Publishes `offline` and disconnects, waiting at most waitMs for the broker.
  void Stop(int waitMs);

  // A problem flag changed (key "logger", "inverter_<k>" or "performance").
  void ProblemChanged(const QString& key, bool problem);
  // A sequence ended with the blocks `received`: discovery of new inverters,
  // the states when the sequence received every block they read, the health.
  void SequenceEnded(std::bitset<32> received);
  void PublishPerformance();
  void PublishHealth();

 private:
  void PublishAll();
  void PublishStates();
  void PublishData();
  // Publishes the configs of inverters not yet announced (all when `all`)
  // and removes those of inverters no longer configured.
  void PublishDiscovery(bool all);

  const CollectSettings& settings_;
  const CollectState& state_;
  std::function<HealthValues()> health_;
  Topics topics_;
  DiscoverySettings discovery_;
  std::unique_ptr<MqttClient> mqtt_;
  QTimer healthTimer_;
  int discoveredInverters_ = 0;  // inverter configs published
  // The newest state of a sequence that received every block its values read:
  // the only one Home Assistant is shown.
  std::optional<PlantValues> publishedPlant_;
  std::vector<InverterValues> publishedInverters_;
  bool fresh_ = false;  // a whole state came since start or since the logger last fell silent
};
