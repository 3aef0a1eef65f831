#pragma once
// The service's MQTT side: the connection to the broker, the retained states,
// problem flags, health and the Home Assistant discovery configs. It reads the
// service's state and never waits on the broker.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "Discovery.h"
#include "MqttClient.h"
#include "Topics.h"

struct CollectState;

class MqttPublisher final : public QObject {
  Q_OBJECT
 public:
  // `discovery` empty: no discovery configs. `state` outlives the publisher.
  MqttPublisher(const MqttSettings& settings, const CollectState& state, Topics topics,
                std::optional<DiscoverySettings> discovery, QObject* parent = nullptr);
  ~MqttPublisher() override;

  void Start();
  // Publishes `offline` and disconnects, waiting at most waitMs for the broker.
  void Stop(int waitMs);

  // After a sequence: new inverters' configs and the states.
  void PublishSequence();
  void PublishHealth();
  void PublishLoggerProblem();
  void PublishInverterProblem(int inverter, bool problem);

 signals:
  // Connected (again): status, configs, flags and states are out; the health is the caller's.
  void connected();
  void problem(const QString& text);
  void recovered();

 private:
  void PublishAll();
  void PublishStates();
  // Publishes the configs of inverters not yet announced (all when `all`)
  // and removes those of inverters no longer configured.
  void PublishDiscovery(bool all);

  const CollectState& state_;
  Topics topics_;
  std::optional<DiscoverySettings> discovery_;
  std::unique_ptr<MqttClient> mqtt_;
  int discoveredInverters_ = 0;  // inverter configs published
};
