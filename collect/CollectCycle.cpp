/*
 * Drives the schedule from two timers and turns each ended block sequence into archive records,
 * state and signals. Start installs hooks in the global Schedule, and these call back into this
 * object, so Stop has to remove them before it goes away. SequenceEnded is the centre: it builds
 * the records, updates the state, lets listeners judge the sequence while those records are open,
 * then submits them. Problem changes reported through ProblemChanged join the open records or are
 * archived on their own. Yesterday's performance comes back later through PerformanceRead.
 */
#include "CollectCycle.h"

#include <QDateTime>
#include <cstdio>

#include "AcquisitionSchedule.h"
#include "AcquisitionState.h"
#include "ArchiveReader.h"
#include "ArchiveStore.h"
#include "ArchiveWriter.h"
#include "ChartScales.h"
#include "ProblemTexts.h"
#include "UdpExchange.h"

namespace {
constexpr int kArchiveFlushMs = 5000;

// An IPv6 address has colons of its own and needs brackets to set the port apart: ::1 with port
// 5432 becomes [::1]:5432.
QString HostText(const std::string& host, std::uint16_t port) {
  const QString h = QString::fromStdString(host);
  return (h.contains(':') ? "[" + h + "]" : h) + ":" + QString::number(port);
}
}  // namespace

void SayLine(const QString& line) {
  std::fprintf(stderr, "quorvan-collect: %s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

CollectCycle::CollectCycle(const CollectSettings& settings, QObject* parent) : QObject(parent), settings_(settings) {
  timer2_.setInterval(settings_.cycleTickMs);
  timer2_.setTimerType(Qt::PreciseTimer);
  timer4_.setInterval(settings_.blockTickMs);
  timer4_.setTimerType(Qt::PreciseTimer);
  connect(&timer2_, &QTimer::timeout, this, &CollectCycle::Tick);
  connect(&timer4_, &QTimer::timeout, this, [] { Timer4Timer(); });
}

CollectCycle::~CollectCycle() { Stop(); }

void CollectCycle::Start() {
  LoggerAddress = settings_.loggerHost;
  LoggerPort = settings_.loggerPort;
  // No one is there to press "Weiter": the cycle goes on and says so once.
  ConnectionFailedHook = [this] {
    // Tick clears this flag at the next new answer, so each outage gives one line here and one
    // when it ends.
    if (linkProblemReported_) return;
    linkProblemReported_ = true;
    SayLine("no connection to the logger at " + HostText(settings_.loggerHost, settings_.loggerPort) +
            "; still trying");
  };
  Schedule.setBlockTimerEnabled = [this](bool on) { on ? timer4_.start() : timer4_.stop(); };
  Schedule.blockSequenceEnded = [this] { SequenceEnded(); };
  Schedule.deriveScalesAndRefresh = [] { DeriveChartScales(); };
  Schedule.showStatus = nullptr;

  if (settings_.archive) {
    archive_ = std::make_unique<ArchiveWriter>(*settings_.archive, settings_.plant);
    connect(archive_.get(), &ArchiveWriter::problem, this, [this](const QString& text) {
      archiveProblem_ = text.toStdString();
      SayLine("archive: " + text);
    });
    connect(archive_.get(), &ArchiveWriter::recovered, this, [this] {
      archiveProblem_.reset();
      SayLine("archive: writing again");
    });
    performanceReader_ = std::make_unique<ArchiveReader>(*settings_.archive, settings_.plant);
  }
  CycleSecond = kWaitingForSync;
  seenSync_ = LinkHealth.lastSync;  // only answers from now on count
  timer2_.start();
}

// Runs once, whether called directly or by the destructor. Timers and hooks go first, since the
// hooks capture this and no new sequence may start while the archive is flushed.
void CollectCycle::Stop() {
  if (stopped_) return;
  stopped_ = true;
  timer2_.stop();
  timer4_.stop();
  Schedule = ScheduleHooks{};
  ConnectionFailedHook = nullptr;
  if (archive_) {
    if (!archive_->Flush(kArchiveFlushMs)) SayLine("archive: not everything could be written before the end");
    archive_.reset();
  }
}

void CollectCycle::Tick() {
  // The schedule's step comes first, so an answer it takes in is noticed in the same tick.
  Timer2Timer();
  if (LinkHealth.lastSync && LinkHealth.lastSync != seenSync_) {
    seenSync_ = LinkHealth.lastSync;
    if (linkProblemReported_) {
      linkProblemReported_ = false;
      SayLine("the logger at " + HostText(settings_.loggerHost, settings_.loggerPort) + " answers again");
    }
  }
  emit ticked();
}

bool CollectCycle::Keep(const QString& key, bool problem) {
  const std::optional<ProblemId> id = ProblemId::FromKey(key.toStdString());
  if (!id) return false;
  switch (id->kind) {
    case ProblemId::Kind::Logger: state_.loggerProblem = problem; return true;
    // Inverter numbers start at 1 and the array at 0: inverter 1 is kept at index 0.
    case ProblemId::Kind::Inverter: state_.inverterProblems[std::size_t(id->inverter - 1)] = problem; return true;
    // Derived from the archive itself: not archived again.
    case ProblemId::Kind::Performance: state_.performanceProblem = problem; return false;
  }
  return false;
}

void CollectCycle::ProblemRestored(const QString& key) { Keep(key, true); }

void CollectCycle::ProblemChanged(const QString& key, bool problem) {
  if (!Keep(key, problem)) return;
  if (key == QLatin1String("logger") && problem) Transport().ResolveAgain();  // a changed DHCP lease
  // The pointer is set only while sequenceJudged is being emitted, so a change reported directly
  // from a slot joins that sequence's records. A queued slot would run after it is cleared and
  // take the other branch. Without a logger time neither branch archives the change, but Keep has
  // already put it in the state.
  if (sequenceRecords_) {
    if (const auto& at = dating_.LoggerTime()) sequenceRecords_->alerts.push_back({*at, key.toStdString(), problem});
  } else if (const auto at = dating_.At(LinkHealthState::Clock::now())) {
    ArchiveRecords records;
    records.alerts.push_back({*at, key.toStdString(), problem});
    Archive(std::move(records));
  }
}

void CollectCycle::SilenceChanged(LoggerSilence kind) {
  state_.logger = kind;
  state_.health.logger = LoggerSilenceKey(kind);
}

void CollectCycle::Archive(ArchiveRecords records) {
  if (archive_) archive_->Submit(std::move(records));
}

void CollectCycle::SequenceEnded() {
  const std::bitset<32> received = LinkHealth.sequenceReceived;
  ArchiveRecords records = RecordsOfSequence(PlantData, received);
  if (SyncReceived) emit sequenceCopied(PlantData, received);

  if (LinkHealth.DataBlocksReceived() > 0) state_.hasData = true;
  state_.plant = PlantValuesOf(PlantData);
  state_.inverters = AllInverterValuesOf(PlantData);
  // The logger's clock is taken over before sequenceJudged, because ProblemChanged dates the
  // changes reported there by it.
  dating_.Sequence(PlantData, LinkHealthState::Clock::now());
  lastCycle_ = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();

  sequenceRecords_ = &records;
  emit sequenceJudged(PlantData, received);
  // The pointer refers to a local variable, so it is cleared before the records are moved away and
  // the function returns.
  sequenceRecords_ = nullptr;
  Archive(std::move(records));
  WatchPerformance();

  // This replaces the whole health record, including the logger's silence and the live figures, so
  // both are filled in again before stateUpdated is emitted.
  state_.health = HealthValuesOf(LinkHealth, lastCycle_);
  state_.health.logger = LoggerSilenceKey(state_.logger);
  FillLive(state_.health);
  emit stateUpdated(received);
  if (settings_.verbose) {
    std::printf("cycle %ld: %d of 30 blocks, %lld W, %s kWh today\n", state_.health.cycles,
                state_.health.blocksReceived, static_cast<long long>(state_.plant.powerW),
                JsonKwhText(state_.plant.todayKwh).c_str());
    std::fflush(stdout);
  }
  emit refreshed();
}

void CollectCycle::WatchPerformance() {
  const std::optional<ArchiveTime>& loggerTime = dating_.LoggerTime();
  if (!performanceReader_ || !loggerTime) return;
  const std::optional<ArchiveDate> day = yesterday_.Sequence(loggerTime->date);
  if (!day) return;
  const ArchiveDate yesterday = *day;
  // The read happens off the cycle's thread, so this function works only with its arguments and
  // captured values. Members change in PerformanceRead, reached through the function it returns. A
  // null store leaves the figures empty, which counts as a failed read.
  performanceReader_->Query([this, yesterday](ArchiveStore* store, const QString& plant,
                                               QString* error) -> std::function<void()> {
    auto figures = std::make_shared<std::optional<PerformanceYesterday>>();
    if (store) *figures = ReadPerformanceYesterday(*store, plant, yesterday, error);
    const QString why = *error;
    return [this, figures, why] { PerformanceRead(std::move(*figures), why); };
  });
}

void CollectCycle::PerformanceRead(std::optional<PerformanceYesterday> figures, const QString& error) {
  if (!figures) {
    // The same error is said once; a different text, or a failure after a successful read, is said
    // again.
    if (error != performanceError_) SayLine("archive: the performance figures cannot be read: " + error);
    performanceError_ = error;
    yesterday_.ReadFailed();  // tried again after the next sequence
    return;
  }
  performanceError_.clear();
  state_.performance = std::move(figures);
  emit performanceRead(state_.performance->problem);
}

HealthValues CollectCycle::HealthNow() const {
  const HealthValues now = HealthValuesOf(LinkHealth, lastCycle_);
  // Starting from the stored record keeps the block counts of the last ended sequence. Only the
  // figures overwritten below come from the link's present state.
  HealthValues h = state_.health;
  h.resends = now.resends;
  h.blocksMissedTotal = now.blocksMissedTotal;
  h.dataAgeS = now.dataAgeS;
  h.logger = LoggerSilenceKey(state_.logger);
  FillLive(h);
  return h;
}

void CollectCycle::FillLive(HealthValues& h) const {
  h.viewers = viewers_ ? viewers_() : 0;
  if (messageStatus_) {
    const auto [waiting, problem] = messageStatus_();
    h.messagesWaiting = waiting;
    h.messageProblem = problem.empty() ? std::nullopt : std::optional(problem);
  }
  h.relay = relayHealth_ ? std::optional(relayHealth_()) : std::nullopt;
  h.archive.reset();
  // The archive counts as healthy while no problem text is held; the recovered signal clears that
  // text. With archiving off the field stays empty.
  if (archive_) h.archive = ArchiveHealth{!archiveProblem_, archiveProblem_, std::int64_t(archive_->WaitingRows())};
}

HealthValues CollectCycle::RefreshHealth() {
  state_.health = HealthNow();
  return state_.health;
}
