/*
 * Ties the minute cycle, the alert monitor and the MQTT publisher together through signals, each
 * built from settings_. A sequence's results go from the cycle to the alerts; the problem changes
 * these raise go back into the cycle and on to the publisher, which reads the cycle's state. The
 * publisher also holds a callback into cycle_ that refreshes the health.
 */
#include "CollectService.h"

#include "MqttPublisher.h"

CollectService::CollectService(CollectSettings settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      cycle_(settings_),
      alerts_(settings_),
      publisher_(
          std::make_unique<MqttPublisher>(settings_, cycle_.State(), [this] { return cycle_.RefreshHealth(); })) {
  // The order of the connections is the order of the effects: the state
  // takes a change before the publisher reads it.
  connect(&cycle_, &CollectCycle::ticked, &alerts_, &ServiceAlerts::CheckLogger);
  connect(&cycle_, &CollectCycle::sequenceJudged, &alerts_, &ServiceAlerts::SequenceEnded);
  connect(&cycle_, &CollectCycle::performanceRead, &alerts_, &ServiceAlerts::PerformanceRead);
  connect(&alerts_, &ServiceAlerts::silenceChanged, &cycle_, &CollectCycle::SilenceChanged);
  connect(&alerts_, &ServiceAlerts::problemRestored, &cycle_, &CollectCycle::ProblemRestored);
  connect(&alerts_, &ServiceAlerts::problemChanged, &cycle_, &CollectCycle::ProblemChanged);
  connect(&alerts_, &ServiceAlerts::problemChanged, publisher_.get(), &MqttPublisher::ProblemChanged);
  connect(&cycle_, &CollectCycle::stateUpdated, publisher_.get(), &MqttPublisher::SequenceEnded);
  connect(&cycle_, &CollectCycle::performanceRead, publisher_.get(), &MqttPublisher::PublishPerformance);
  connect(&cycle_, &CollectCycle::sequenceCopied, this, &CollectService::sequenceCopied);
  connect(&cycle_, &CollectCycle::refreshed, this, &CollectService::refreshed);
}

// Runs while the members still exist, with the default broker wait; after an explicit Shutdown it
// does nothing more.
CollectService::~CollectService() { Shutdown(); }

void CollectService::Start() {
  cycle_.Start();
  alerts_.Start();
  publisher_->Start();
}

void CollectService::Shutdown(int mqttWaitMs) {
  if (stopped_) return;
  stopped_ = true;
  alerts_.Stop();
  cycle_.Stop();
  // Last, so that anything the alerts or the cycle still publish while stopping goes out before
  // offline.
  publisher_->Stop(mqttWaitMs);
}
