#include "MqttPublisher.h"

#include "ProblemTexts.h"

MqttPublisher::MqttPublisher(const CollectSettings& settings, const CollectState& state,
                             std::function<HealthValues()> health, QObject* parent)
    : QObject(parent), settings_(settings), state_(state), health_(std::move(health)), topics_{settings.topic} {
  discovery_.plant = settings_.plant.toStdString();
  discovery_.prefix = settings_.discoveryPrefix.value_or("");
  discovery_.topics = topics_;
  discovery_.version = settings_.version;
  healthTimer_.setInterval(int(settings_.healthEvery.count()));
  connect(&healthTimer_, &QTimer::timeout, this, &MqttPublisher::PublishHealth);
}

void MqttPublisher::Start() {
  if (settings_.mqtt) {
    mqtt_ = std::make_unique<MqttClient>(*settings_.mqtt);
    connect(mqtt_.get(), &MqttClient::connected, this, &MqttPublisher::PublishAll);
    connect(mqtt_.get(), &MqttClient::problem, this, [](const QString& text) { SayLine(text); });
    connect(mqtt_.get(), &MqttClient::recovered, this, [] { SayLine("connected to the MQTT broker again"); });
    if (settings_.discoveryPrefix && !settings_.haStatusTopic.empty()) {
      // Home Assistant forgets what it was told when it restarts; its birth message asks again.
      connect(mqtt_.get(), &MqttClient::message, this, [this](const QString& topic, const QByteArray& payload) {
        if (topic.toStdString() == settings_.haStatusTopic && payload == "online") PublishDiscovery(true);
      });
      mqtt_->Subscribe(settings_.haStatusTopic);
    }
    mqtt_->Start();
  }
  healthTimer_.start();
}

void MqttPublisher::Stop(int waitMs) {
  healthTimer_.stop();
  if (mqtt_) {
    mqtt_->Stop(kOffline, waitMs);
    mqtt_.reset();
  }
}

void MqttPublisher::ProblemChanged(const QString& key, bool problem) {
  const std::optional<ProblemId> id = ProblemId::FromKey(key.toStdString());
  if (!id) return;
  switch (id->kind) {
    case ProblemId::Kind::Logger:
      if (mqtt_) mqtt_->Publish(topics_.LoggerProblem(), ProblemPayload(problem));
      // Back online only with the first fresh state, never on the answer alone.
      if (problem) {
        fresh_ = false;
        PublishData();
      }
      break;
    case ProblemId::Kind::Inverter:
      if (mqtt_) mqtt_->Publish(topics_.InverterProblem(id->inverter), ProblemPayload(problem));
      break;
    case ProblemId::Kind::Performance: break;  // published with yesterday's figures
  }
}

void MqttPublisher::SequenceEnded(std::bitset<32> received) {
  PublishDiscovery(false);
  if (state_.hasData && ReceivedEveryValueBlock(received)) {
    publishedPlant_ = state_.plant;
    publishedInverters_ = state_.inverters;
    PublishStates();
    if (!fresh_ && !state_.loggerProblem) {
      fresh_ = true;
      PublishData();  // after the states: Home Assistant never shows an old one as live
    }
  }
  PublishHealth();
}

void MqttPublisher::PublishAll() {
  if (!mqtt_) return;
  mqtt_->Publish(topics_.Status(), kOnline);
  PublishDiscovery(true);
  mqtt_->Publish(topics_.LoggerProblem(), ProblemPayload(state_.loggerProblem));
  PublishStates();
  PublishData();
  PublishHealth();
  PublishPerformance();
}

void MqttPublisher::PublishPerformance() {
  if (!mqtt_ || !state_.performance) return;
  mqtt_->Publish(topics_.Performance(), PerformancePayload(*state_.performance));
  mqtt_->Publish(topics_.PerformanceProblem(), ProblemPayload(state_.performance->problem));
}

void MqttPublisher::PublishDiscovery(bool all) {
  if (!mqtt_ || !settings_.discoveryPrefix || !mqtt_->IsConnected()) return;
  const auto publish = [this](const std::vector<MqttMessage>& messages, bool remove) {
    for (const MqttMessage& m : messages) mqtt_->Publish(m.topic, remove ? std::string() : m.payload);
  };
  if (all) publish(PlantDiscoveryConfigs(discovery_), false);
  // The performance sensors come from the archive.
  if (all && settings_.archive) publish(PerformanceDiscoveryConfigs(discovery_), false);
  const int n = state_.hasData ? state_.plant.inverters : 0;
  for (int k = all ? 1 : discoveredInverters_ + 1; k <= n; ++k) publish(InverterDiscoveryConfigs(discovery_, k), false);
  // An empty retained config removes the entity.
  for (int k = n + 1; k <= discoveredInverters_; ++k) publish(InverterDiscoveryConfigs(discovery_, k), true);
  discoveredInverters_ = n;
}

void MqttPublisher::PublishData() {
  // Online once a whole minute's state came since the logger last fell silent.
  if (mqtt_) mqtt_->Publish(topics_.Data(), fresh_ && !state_.loggerProblem ? kOnline : kOffline);
}

void MqttPublisher::PublishStates() {
  if (!mqtt_ || !publishedPlant_) return;
  mqtt_->Publish(topics_.State(), StatePayload(*publishedPlant_));
  for (const InverterValues& v : publishedInverters_) {
    mqtt_->Publish(topics_.InverterState(v.inverter), InverterStatePayload(v));
    mqtt_->Publish(topics_.InverterProblem(v.inverter),
                   ProblemPayload(state_.inverterProblems[std::size_t(v.inverter - 1)]));
  }
}

void MqttPublisher::PublishHealth() {
  // The block counts stay those of the newest ended sequence (a running one
  // has not received all it will); the rest is as of now.
  const HealthValues health = health_();
  healthTimer_.start();  // at least every period, counted from the latest
  if (mqtt_) mqtt_->Publish(topics_.Health(), HealthPayload(health));
}
