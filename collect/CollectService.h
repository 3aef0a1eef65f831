#pragma once
// The service put together: the minute cycle, the alert monitor and the MQTT
// publisher, wired to each other here so that the program and the tests run
// the same service. Nothing of it waits on the broker.

#include <QObject>
#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "CollectCycle.h"
#include "CollectState.h"
#include "ServiceAlerts.h"

class MqttPublisher;

class CollectService final : public QObject {
  Q_OBJECT
 public:
  explicit CollectService(CollectSettings settings, QObject* parent = nullptr);
  ~CollectService() override;
  CollectService(const CollectService&) = delete;
  CollectService& operator=(const CollectService&) = delete;

  // Points the link at the logger and starts the cycle, the archive and MQTT.
  void Start();
  // Ends cleanly: the cycle stops, the archive writes what is pending, and
  // `offline` is published (waiting at most mqttWaitMs for the broker).
  void Shutdown(int mqttWaitMs = 2000);

  const CollectState& State() const { return cycle_.State(); }
  HealthValues HealthNow() const { return cycle_.HealthNow(); }
  // Where the health's relay viewers come from; none: no relay.
  void SetViewerCount(std::function<int()> count) { cycle_.SetViewerCount(std::move(count)); }
  // Where the health's relay object comes from; none: no relay.
  void SetRelayHealth(std::function<RelayHealth()> health) { cycle_.SetRelayHealth(std::move(health)); }
  // Where the health payload reads the messages waiting and the latest delivery problem.
  void SetMessageStatus(std::function<std::pair<int, std::string>()> status) {
    cycle_.SetMessageStatus(std::move(status));
  }
  const CollectSettings& Settings() const { return settings_; }
  // The problem flags: their changes are what the owner is told.
  ServiceAlerts& Alerts() { return alerts_; }

  // One block sequence ended (called by the schedule at second 28).
  void SequenceEnded() { cycle_.SequenceEnded(); }

 signals:
  // After each sequence: the figures changed.
  void refreshed();
  // A sequence reached second 28 after a block-1 answer: the image as received,
  // before the pages derive their scales and write back into it.
  void sequenceCopied(const PlantDataImage& image, std::bitset<32> received);

 private:
  CollectSettings settings_;
  CollectCycle cycle_;
  ServiceAlerts alerts_;
  std::unique_ptr<MqttPublisher> publisher_;
  bool stopped_ = false;
};
