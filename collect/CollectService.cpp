#include "CollectService.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdio>

#include "AcquisitionSchedule.h"
#include "AcquisitionState.h"
#include "ArchiveStore.h"
#include "ArchiveWriter.h"
#include "ArchiveReader.h"
#include "ChartScales.h"
#include "LinkFrames.h"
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
      loggerAlert_(LoggerAlert::Clock::now(), settings_.loggerSilence),
      silence_(LoggerAlert::Clock::now(), settings_.loggerSilence, settings_.probeAfter, settings_.probeEvery) {
  discovery_.plant = settings_.plant.toStdString();
  discovery_.prefix = settings_.discoveryPrefix.value_or("");
  discovery_.topics = topics_;
  discovery_.version = settings_.version;
  timer2_.setInterval(settings_.cycleTickMs);
  timer2_.setTimerType(Qt::PreciseTimer);
  timer4_.setInterval(settings_.blockTickMs);
  timer4_.setTimerType(Qt::PreciseTimer);
  healthTimer_.setInterval(int(settings_.healthEvery.count()));
  connect(&timer2_, &QTimer::timeout, this, &CollectService::Tick);
  connect(&timer4_, &QTimer::timeout, this, [] { Timer4Timer(); });
  connect(&healthTimer_, &QTimer::timeout, this, &CollectService::PublishHealth);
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
    performanceReader_ = std::make_unique<ArchiveReader>(*settings_.archive, settings_.plant);
  }
  if (settings_.mqtt) {
    mqtt_ = std::make_unique<MqttClient>(*settings_.mqtt);
    connect(mqtt_.get(), &MqttClient::connected, this, &CollectService::PublishAll);
    connect(mqtt_.get(), &MqttClient::problem, this, [this](const QString& text) { Say(text); });
    connect(mqtt_.get(), &MqttClient::recovered, this, [this] { Say("connected to the MQTT broker again"); });
    if (settings_.discoveryPrefix && !settings_.haStatusTopic.empty()) {
      // Home Assistant forgets what it was told when it restarts; its birth message asks again.
      connect(mqtt_.get(), &MqttClient::message, this, [this](const QString& topic, const QByteArray& payload) {
        if (topic.toStdString() == settings_.haStatusTopic && payload == "online") PublishDiscovery(true);
      });
      mqtt_->Subscribe(settings_.haStatusTopic);
    }
    mqtt_->Start();
  }
  CycleSecond = kWaitingForSync;
  seenSync_ = LinkHealth.lastSync;  // only answers from now on count
  loggerAlert_ = LoggerAlert(LoggerAlert::Clock::now(), settings_.loggerSilence);
  silence_ = LoggerSilenceWatch(LoggerAlert::Clock::now(), settings_.loggerSilence, settings_.probeAfter,
                                settings_.probeEvery);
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
    mqtt_->Stop(kOffline, mqttWaitMs);
    mqtt_.reset();
  }
}

void CollectService::Tick() {
  Timer2Timer();
  CheckLogger();
}

void CollectService::CheckLogger() {
  const auto now = LoggerAlert::Clock::now();
  if (LinkHealth.lastSync && LinkHealth.lastSync != seenSync_) {
    seenSync_ = LinkHealth.lastSync;
    silence_.SyncAnswered(*seenSync_);
    if (linkProblemReported_) {
      linkProblemReported_ = false;
      Say("the logger at " + HostText(settings_.loggerHost, settings_.loggerPort) + " answers again");
    }
    if (loggerAlert_.Answer(*seenSync_)) LoggerFlagChanged();
  }
  if (loggerAlert_.Tick(now)) LoggerFlagChanged();
  Probe();
  const LoggerSilence kind = silence_.Kind(now);
  if (kind != state_.logger) {
    state_.logger = kind;
    state_.health.logger = LoggerSilenceKey(kind);
    if (kind != LoggerSilence::Answering && state_.loggerProblem) Say(QString::fromUtf8(LoggerSilenceText(kind)));
  }
}

void CollectService::Probe() {
  const auto now = LoggerAlert::Clock::now();
  if (!silence_.ProbeDue(now)) return;
  silence_.ProbeSent(now);
  // The probe queues behind the cycle's own requests; its reply is not stored.
  RunOnLink([this] {
    if (stopped_) return;
    RequestFrame = MakeRequest(2);
    StartExchange(false, [this](ExchangeResult r) {
      if (r == ExchangeResult::Stored)
        silence_.ProbeAnswered(LoggerAlert::Clock::now(), ReplyWord(kClockHourWord), ReplyWord(kClockMinuteWord));
    });
  });
}

void CollectService::LoggerFlagChanged() {
  state_.loggerProblem = loggerAlert_.Problem();
  if (state_.loggerProblem) {
    state_.logger = silence_.Kind(LoggerAlert::Clock::now());
    state_.health.logger = LoggerSilenceKey(state_.logger);
    Say(QString("the logger has not answered block 1 for %1 s: %2")
            .arg(settings_.loggerSilence.count() / 1000)
            .arg(QString::fromUtf8(LoggerSilenceText(state_.logger))));
    Transport().ResolveAgain();  // a changed DHCP lease
  } else {
    Say("the logger answers again");
  }
  if (mqtt_) mqtt_->Publish(topics_.LoggerProblem(), ProblemPayload(state_.loggerProblem));
  PublishData();
  emit problemChanged(QStringLiteral("logger"), state_.loggerProblem);
  if (const auto at = AlertTime()) {
    ArchiveRecords records;
    records.alerts.push_back({*at, "logger", state_.loggerProblem});
    Archive(std::move(records));
  }
}

std::optional<ArchiveTime> CollectService::AlertTime() const {
  if (!loggerTime_) return std::nullopt;
  // The logger's clock of the latest sequence, advanced by the host's time since.
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(LinkHealthState::Clock::now() - loggerTimeAt_).count();
  const ArchiveTime& t = *loggerTime_;
  const QDateTime at = QDateTime(QDate(t.date.year, t.date.month, t.date.day), QTime(t.hour, t.minute), QTimeZone::utc())
                           .addSecs(elapsed);
  return ArchiveTime{{at.date().year(), at.date().month(), at.date().day()}, at.time().hour(), at.time().minute()};
}

void CollectService::Archive(ArchiveRecords records) {
  if (archive_) archive_->Submit(std::move(records));
}

void CollectService::SequenceEnded() {
  const std::bitset<32> received = LinkHealth.sequenceReceived;
  ArchiveRecords records = RecordsOfSequence(PlantData, received);
  if (SyncReceived) emit sequenceCopied(PlantData, received);
  if (received.test(2)) silence_.ClockSeen(std::uint16_t(PlantData.Word(2, kClockHourWord)),
                                           std::uint16_t(PlantData.Word(2, kClockMinuteWord)));

  if (LinkHealth.DataBlocksReceived() > 0) state_.hasData = true;
  state_.plant = PlantValuesOf(PlantData);
  state_.inverters = AllInverterValuesOf(PlantData);
  if (const auto t = LoggerTimeOf(PlantData)) {
    loggerTime_ = t;
    loggerTimeAt_ = LinkHealthState::Clock::now();
  }
  lastCycle_ = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();

  const bool counts = received.test(3) && received.test(4) && received.test(5);
  for (const AlertChange& c : inverterAlerts_.Update(SequenceFiguresOf(PlantData, counts))) {
    state_.inverterProblems[std::size_t(c.inverter - 1)] = c.problem;
    Say(QString("inverter %1: %2").arg(c.inverter).arg(c.problem ? "far below the others" : "producing again"));
    if (mqtt_) mqtt_->Publish(topics_.InverterProblem(c.inverter), ProblemPayload(c.problem));
    if (loggerTime_) records.alerts.push_back({*loggerTime_, "inverter_" + std::to_string(c.inverter), c.problem});
    emit problemChanged(QStringLiteral("inverter_%1").arg(c.inverter), c.problem);
  }
  Archive(std::move(records));
  WatchPerformance();

  state_.health = HealthValuesOf(LinkHealth, lastCycle_);
  state_.health.logger = LoggerSilenceKey(state_.logger);
  state_.health.viewers = viewers_ ? viewers_() : 0;
  PublishDiscovery(false);
  if (state_.hasData && ReceivedEveryValueBlock(received)) {
    const bool first = !publishedPlant_;
    publishedPlant_ = state_.plant;
    publishedInverters_ = state_.inverters;
    PublishStates();
    if (first) PublishData();
  }
  PublishHealth();
  if (settings_.verbose) {
    std::printf("cycle %ld: %d of 30 blocks, %lld W, %s kWh today\n", state_.health.cycles,
                state_.health.blocksReceived, static_cast<long long>(state_.plant.powerW),
                JsonKwhText(state_.plant.todayKwh).c_str());
    std::fflush(stdout);
  }
  emit refreshed();
}

void CollectService::PublishAll() {
  if (!mqtt_) return;
  mqtt_->Publish(topics_.Status(), kOnline);
  PublishData();
  PublishDiscovery(true);
  mqtt_->Publish(topics_.LoggerProblem(), ProblemPayload(state_.loggerProblem));
  PublishStates();
  PublishHealth();
  PublishPerformance();
}

void CollectService::WatchPerformance() {
  if (!performanceReader_ || !loggerTime_) return;
  // Yesterday counts as ended once a cycle of today is archived; the rows of
  // this sequence are still being written, those of the one before are in.
  const bool dayGoesOn = sequenceDay_ == loggerTime_->date;
  sequenceDay_ = loggerTime_->date;
  if (!dayGoesOn || performanceDay_ == loggerTime_->date) return;
  performanceDay_ = loggerTime_->date;
  const ArchiveDate yesterday = ShiftDays(loggerTime_->date, -1);
  performanceReader_->Query([this, yesterday](ArchiveStore* store, const QString& plant,
                                               QString* error) -> std::function<void()> {
    auto figures = std::make_shared<std::optional<PerformanceYesterday>>();
    if (store) *figures = ReadPerformanceYesterday(*store, plant, yesterday, error);
    const QString why = *error;
    return [this, figures, why] { PerformanceRead(std::move(*figures), why); };
  });
}

void CollectService::PerformanceRead(std::optional<PerformanceYesterday> figures, const QString& error) {
  if (!figures) {
    if (error != performanceError_) Say("archive: the performance figures cannot be read: " + error);
    performanceError_ = error;
    performanceDay_.reset();  // tried again after the next sequence
    return;
  }
  performanceError_.clear();
  const bool wasOpen = state_.performance && state_.performance->problem;
  state_.performance = std::move(figures);
  if (state_.performance->problem != wasOpen) {
    Say(state_.performance->problem ? "plant: Anlage unter Erwartung" : "plant: back to its expected performance");
    emit problemChanged(QStringLiteral("performance"), state_.performance->problem);
  }
  PublishPerformance();
}

void CollectService::PublishPerformance() {
  if (!mqtt_ || !state_.performance) return;
  mqtt_->Publish(topics_.Performance(), PerformancePayload(*state_.performance));
  mqtt_->Publish(topics_.PerformanceProblem(), ProblemPayload(state_.performance->problem));
}

void CollectService::PublishDiscovery(bool all) {
  if (!mqtt_ || !settings_.discoveryPrefix || !mqtt_->IsConnected()) return;
  const auto publish = [this](const std::vector<MqttMessage>& messages, bool remove) {
    for (const MqttMessage& m : messages) mqtt_->Publish(m.topic, remove ? std::string() : m.payload);
  };
  if (all) publish(PlantDiscoveryConfigs(discovery_), false);
  if (all && performanceReader_) publish(PerformanceDiscoveryConfigs(discovery_), false);
  const int n = state_.hasData ? state_.plant.inverters : 0;
  for (int k = all ? 1 : discoveredInverters_ + 1; k <= n; ++k) publish(InverterDiscoveryConfigs(discovery_, k), false);
  // An empty retained config removes the entity.
  for (int k = n + 1; k <= discoveredInverters_; ++k) publish(InverterDiscoveryConfigs(discovery_, k), true);
  discoveredInverters_ = n;
}

void CollectService::PublishData() {
  // Online once this run has a whole minute's state, and while the logger answers.
  if (mqtt_) mqtt_->Publish(topics_.Data(), publishedPlant_ && !state_.loggerProblem ? kOnline : kOffline);
}

void CollectService::PublishStates() {
  if (!mqtt_ || !publishedPlant_) return;
  mqtt_->Publish(topics_.State(), StatePayload(*publishedPlant_));
  for (const InverterValues& v : publishedInverters_) {
    mqtt_->Publish(topics_.InverterState(v.inverter), InverterStatePayload(v));
    mqtt_->Publish(topics_.InverterProblem(v.inverter),
                   ProblemPayload(state_.inverterProblems[std::size_t(v.inverter - 1)]));
  }
}

HealthValues CollectService::HealthNow() const {
  const HealthValues now = HealthValuesOf(LinkHealth, lastCycle_);
  HealthValues h = state_.health;
  h.resends = now.resends;
  h.blocksMissedTotal = now.blocksMissedTotal;
  h.dataAgeS = now.dataAgeS;
  h.logger = LoggerSilenceKey(state_.logger);
  h.viewers = viewers_ ? viewers_() : 0;
  if (messageStatus_) {
    const auto [waiting, problem] = messageStatus_();
    h.messagesWaiting = waiting;
    h.messageProblem = problem.empty() ? std::nullopt : std::optional(problem);
  }
  return h;
}

void CollectService::PublishHealth() {
  // The block counts stay those of the newest ended sequence (a running one
  // has not received all it will); the rest is as of now.
  state_.health = HealthNow();
  healthTimer_.start();  // at least every period, counted from the latest
  if (mqtt_) mqtt_->Publish(topics_.Health(), HealthPayload(state_.health));
}
