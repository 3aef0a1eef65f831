/*
 * Turns the service's state into MQTT messages, in full on each connection and in part after a
 * sequence. The client's connected signal runs PublishAll, which ends by emitting connected so
 * that the health can follow. The state is read through a reference at the moment of publishing,
 * so it must be up to date before a call. discoveredInverters_ carries the announced count from
 * one discovery pass to the next.
 */
#include "MqttPublisher.h"

#include "CollectService.h"
#include "Payloads.h"

MqttPublisher::MqttPublisher(const MqttSettings& settings, const CollectState& state, Topics topics,
                             std::optional<DiscoverySettings> discovery, QObject* parent)
    : QObject(parent),
      state_(state),
      topics_(std::move(topics)),
      discovery_(std::move(discovery)),
      mqtt_(std::make_unique<MqttClient>(settings)) {
  connect(mqtt_.get(), &MqttClient::connected, this, &MqttPublisher::PublishAll);
  connect(mqtt_.get(), &MqttClient::problem, this, &MqttPublisher::problem);
  connect(mqtt_.get(), &MqttClient::recovered, this, &MqttPublisher::recovered);
}

MqttPublisher::~MqttPublisher() = default;

void MqttPublisher::Start() { mqtt_->Start(); }

void MqttPublisher::Stop(int waitMs) { mqtt_->Stop(kOffline, waitMs); }

void MqttPublisher::PublishAll() {
  mqtt_->Publish(topics_.Status(), kOnline);
  PublishDiscovery(true);
  PublishLoggerProblem();
  PublishStates();
  emit connected();  // the service brings the health up to date and publishes it
}

void MqttPublisher::PublishSequence() {
  PublishDiscovery(false);
  PublishStates();
}

void MqttPublisher::PublishLoggerProblem() {
  mqtt_->Publish(topics_.LoggerProblem(), ProblemPayload(state_.loggerProblem));
}

void MqttPublisher::PublishInverterProblem(int inverter, bool problem) {
  mqtt_->Publish(topics_.InverterProblem(inverter), ProblemPayload(problem));
}

void MqttPublisher::PublishDiscovery(bool all) {
  // Returning here leaves discoveredInverters_ as it was; PublishAll catches up at the next
  // connection.
  if (!discovery_ || !mqtt_->IsConnected()) return;
  const auto publish = [this](const std::vector<MqttMessage>& messages, bool remove) {
    for (const MqttMessage& m : messages) mqtt_->Publish(m.topic, remove ? std::string() : m.payload);
  };
  if (all) publish(PlantDiscoveryConfigs(*discovery_), false);
  const int n = state_.hasData ? state_.plant.inverters : 0;
  // With 3 announced and n = 5, a sequence publishes 4 and 5; if n later falls to 2, the second
  // loop removes 3 to 5. With all set, publishing starts again at 1.
  for (int k = all ? 1 : discoveredInverters_ + 1; k <= n; ++k) publish(InverterDiscoveryConfigs(*discovery_, k), false);
  // An empty retained config removes the entity.
  for (int k = n + 1; k <= discoveredInverters_; ++k) publish(InverterDiscoveryConfigs(*discovery_, k), true);
  discoveredInverters_ = n;
}

void MqttPublisher::PublishStates() {
  // Keeps the default figures off the broker until there is data.
  if (!state_.hasData) return;
  mqtt_->Publish(topics_.State(), StatePayload(state_.plant));
  for (const InverterValues& v : state_.inverters) {
    mqtt_->Publish(topics_.InverterState(v.inverter), InverterStatePayload(v));
    // Inverters count from 1 and the array from 0: inverter 1 reads slot 0, and the number must
    // not exceed kAlertInverters.
    mqtt_->Publish(topics_.InverterProblem(v.inverter),
                   ProblemPayload(state_.inverterProblems[std::size_t(v.inverter - 1)]));
  }
}

void MqttPublisher::PublishHealth() { mqtt_->Publish(topics_.Health(), HealthPayload(state_.health)); }
