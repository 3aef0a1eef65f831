#include "CollectService.h"

#include <QDateTime>
#include <cstdio>

#include "AcquisitionSchedule.h"
#include "AcquisitionState.h"
#include "ArchiveWriter.h"
#include "ChartScales.h"
#include "LinkHealth.h"
#include "PlantData.h"
#include "UdpExchange.h"

namespace {
constexpr int kArchiveFlushMs = 5000;

QString HostText(const std::string& host, std::uint16_t port) {
  const QString h = QString::fromStdString(host);
  return (h.contains(':') ? "[" + h + "]" : h) + ":" + QString::number(port);
}
}  // namespace

CollectService::CollectService(CollectSettings settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      topics_{settings_.topic},
      alerts_(settings_.loggerSilence) {
  timer2_.setInterval(settings_.cycleTickMs);
  timer2_.setTimerType(Qt::PreciseTimer);
  timer4_.setInterval(settings_.blockTickMs);
  timer4_.setTimerType(Qt::PreciseTimer);
  healthTimer_.setInterval(int(settings_.healthEvery.count()));
  connect(&timer2_, &QTimer::timeout, this, &CollectService::Tick);
  connect(&timer4_, &QTimer::timeout, this, [] { Timer4Timer(); });
  connect(&healthTimer_, &QTimer::timeout, this, &CollectService::PublishHealth);
  connect(&alerts_, &AlertMonitor::loggerAnswered, this, &CollectService::LoggerAnswered);
  connect(&alerts_, &AlertMonitor::loggerFlagChanged, this, &CollectService::LoggerFlagChanged);
}

CollectService::~CollectService() { Shutdown(); }

void CollectService::Say(const QString& line) const {
  std::fprintf(stderr, "quorvan-collect: %s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

void CollectService::Start() {
  LoggerAddress = settings_.loggerHost;
  LoggerPort = settings_.loggerPort;
  // No one is there to press "Weiter": the cycle goes on and says so once.
  ConnectionFailedHook = [this] {
    if (linkProblemReported_) return;
    linkProblemReported_ = true;
    Say("no connection to the logger at " + HostText(settings_.loggerHost, settings_.loggerPort) + "; still trying");
  };
  Schedule.setBlockTimerEnabled = [this](bool on) { on ? timer4_.start() : timer4_.stop(); };
  Schedule.blockSequenceEnded = [this] { SequenceEnded(); };
  Schedule.deriveScalesAndRefresh = [] { DeriveChartScales(); };
  Schedule.showStatus = nullptr;

  if (settings_.archive) {
    archive_ = std::make_unique<ArchiveWriter>(*settings_.archive, settings_.plant);
    connect(archive_.get(), &ArchiveWriter::problem, this, [this](const QString& text) { Say("archive: " + text); });
    connect(archive_.get(), &ArchiveWriter::recovered, this, [this] { Say("archive: writing again"); });
  }
  if (settings_.mqtt) {
    std::optional<DiscoverySettings> discovery;
    if (settings_.discoveryPrefix) {
      discovery.emplace();
      discovery->plant = settings_.plant.toStdString();
      discovery->prefix = *settings_.discoveryPrefix;
      discovery->topics = topics_;
      discovery->version = settings_.version;
    }
    mqtt_ = std::make_unique<MqttPublisher>(*settings_.mqtt, state_, topics_, std::move(discovery));
    connect(mqtt_.get(), &MqttPublisher::connected, this, &CollectService::PublishHealth);
    connect(mqtt_.get(), &MqttPublisher::problem, this, [this](const QString& text) { Say(text); });
    connect(mqtt_.get(), &MqttPublisher::recovered, this, [this] { Say("connected to the MQTT broker again"); });
    mqtt_->Start();
  }
  CycleSecond = kWaitingForSync;
  alerts_.Start(LinkHealth.lastSync);  // only answers from now on count
  timer2_.start();
  healthTimer_.start();
}

void CollectService::Shutdown(int mqttWaitMs) {
  if (stopped_) return;
  stopped_ = true;
  timer2_.stop();
  timer4_.stop();
  healthTimer_.stop();
  Schedule = ScheduleHooks{};
  ConnectionFailedHook = nullptr;
  if (archive_) {
    if (!archive_->Flush(kArchiveFlushMs)) Say("archive: not everything could be written before the end");
    archive_.reset();
  }
  if (mqtt_) {
    mqtt_->Stop(mqttWaitMs);
    mqtt_.reset();
  }
}

void CollectService::Tick() {
  Timer2Timer();
  CheckLogger();
}

void CollectService::CheckLogger() { alerts_.CheckLogger(LinkHealth.lastSync); }

void CollectService::LoggerAnswered() {
  if (!linkProblemReported_) return;
  linkProblemReported_ = false;
  Say("the logger at " + HostText(settings_.loggerHost, settings_.loggerPort) + " answers again");
}

void CollectService::LoggerFlagChanged(bool problem) {
  state_.loggerProblem = problem;
  Say(state_.loggerProblem ? QString("the logger has not answered for %1 s").arg(settings_.loggerSilence.count() / 1000)
                           : QString("the logger answers again"));
  if (mqtt_) mqtt_->PublishLoggerProblem();
  emit problemChanged(QStringLiteral("logger"), state_.loggerProblem);
  if (const auto at = alerts_.AlertTime()) {
    ArchiveRecords records;
    records.alerts.push_back({*at, "logger", state_.loggerProblem});
    Archive(std::move(records));
  }
}

void CollectService::Archive(ArchiveRecords records) {
  if (archive_) archive_->Submit(std::move(records));
}

void CollectService::SequenceEnded() {
  const std::bitset<32> received = LinkHealth.sequenceReceived;
  ArchiveRecords records = RecordsOfSequence(PlantData, received);

  if (LinkHealth.DataBlocksReceived() > 0) state_.hasData = true;
  state_.plant = PlantValuesOf(PlantData);
  state_.inverters = AllInverterValuesOf(PlantData);
  const std::vector<AlertChange> changes = alerts_.SequenceEnded(PlantData, received);
  lastCycle_ = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();

  const std::optional<ArchiveTime>& loggerTime = alerts_.LoggerTime();
  for (const AlertChange& c : changes) {
    state_.inverterProblems[std::size_t(c.inverter - 1)] = c.problem;
    Say(QString("inverter %1: %2").arg(c.inverter).arg(c.problem ? "far below the others" : "producing again"));
    if (mqtt_) mqtt_->PublishInverterProblem(c.inverter, c.problem);
    if (loggerTime) records.alerts.push_back({*loggerTime, "inverter_" + std::to_string(c.inverter), c.problem});
    emit problemChanged(QStringLiteral("inverter_%1").arg(c.inverter), c.problem);
  }
  Archive(std::move(records));

  state_.health = HealthValuesOf(LinkHealth, lastCycle_);
  if (mqtt_) mqtt_->PublishSequence();
  PublishHealth();
  if (settings_.verbose) {
    std::printf("cycle %ld: %d of 30 blocks, %lld W, %s kWh today\n", state_.health.cycles,
                state_.health.blocksReceived, static_cast<long long>(state_.plant.powerW),
                KwhText(state_.plant.todayKwh).c_str());
    std::fflush(stdout);
  }
  emit refreshed();
}

void CollectService::PublishHealth() {
  // The block counts stay those of the newest ended sequence (a running one
  // has not received all it will); the rest is as of now.
  const HealthValues now = HealthValuesOf(LinkHealth, lastCycle_);
  state_.health.resends = now.resends;
  state_.health.blocksMissedTotal = now.blocksMissedTotal;
  state_.health.dataAgeS = now.dataAgeS;
  if (messageStatus_) {
    const auto [waiting, problem] = messageStatus_();
    state_.health.messagesWaiting = waiting;
    state_.health.messageProblem = problem.empty() ? std::nullopt : std::optional(problem);
  }
  healthTimer_.start();  // at least every period, counted from the latest
  if (mqtt_) mqtt_->PublishHealth();
}
