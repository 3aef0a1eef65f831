/*
 * Feeds logger answers, block sequences and the daily performance result into the alert monitor
 * and passes on the changes it returns. Every such change goes through Report, which says it and
 * emits problemChanged. Restore must come before Start, which builds a new monitor and hands it
 * the restored keys.
 */
#include "ServiceAlerts.h"

#include "LinkFrames.h"
#include "PlantLayout.h"
#include "ProblemTexts.h"
#include "UdpExchange.h"

ServiceAlerts::ServiceAlerts(const CollectSettings& settings, QObject* parent)
    : QObject(parent),
      timing_{settings.loggerSilence, settings.probeAfter, settings.probeEvery},
      monitor_(AlertMonitor::Clock::now(), timing_) {}

void ServiceAlerts::Start() {
  stopped_ = false;
  // A sync from before the start is marked as seen, so CheckLogger does not count it as a fresh
  // answer.
  seenSync_ = LinkHealth.lastSync;
  monitor_ = AlertMonitor(AlertMonitor::Clock::now(), timing_);
  monitor_.Restore(restored_);
  // Emitted during Start itself, so receivers must be connected before it is called.
  for (const std::string& key : monitor_.OpenProblems()) emit problemRestored(QString::fromStdString(key));
}

void ServiceAlerts::CheckLogger() {
  const auto now = AlertMonitor::Clock::now();
  if (LinkHealth.lastSync && LinkHealth.lastSync != seenSync_) {
    seenSync_ = LinkHealth.lastSync;
    // The answer is reported before Tick judges the silence, and with the sync's own time, not
    // that of this check.
    Report(monitor_.Answered(*seenSync_));
  }
  Report(monitor_.Tick(now));
  Probe();
  const LoggerSilence kind = monitor_.Silence(now);
  // Report may already have updated silence_ above; then this is skipped and nothing is said
  // twice. What remains is a changed reason while the problem stays open, or a change before it
  // opens, which is only emitted.
  if (kind != silence_) {
    silence_ = kind;
    if (kind != LoggerSilence::Answering && monitor_.LoggerProblem()) SayLine(QString::fromUtf8(LoggerSilenceText(kind)));
    emit silenceChanged(kind);
  }
}

void ServiceAlerts::Probe() {
  const auto now = AlertMonitor::Clock::now();
  if (!monitor_.ProbeDue(now)) return;
  // Noted when queued, not when sent, as the link may be busy for a while.
  monitor_.ProbeSent(now);
  // The probe queues behind the cycle's own requests; its reply is not stored.
  RunOnLink([this] {
    // Checked again here because Stop may be called while the probe waits in the queue.
    if (stopped_) return;
    RequestFrame = MakeRequest(PlantLayout::kLoggerHour.block);  // the block with the clock
    StartExchange(false, [this](ExchangeResult r) {
      if (r == ExchangeResult::Stored)
        monitor_.ProbeAnswered(AlertMonitor::Clock::now(), ReplyWord(PlantLayout::kLoggerHour.word),
                                 ReplyWord(PlantLayout::kLoggerMinute.word));
    });
  });
}

void ServiceAlerts::SequenceEnded(const PlantDataImage& image, std::bitset<32> received) {
  Report(monitor_.Sequence(image, received));
}

void ServiceAlerts::PerformanceRead(bool problem) { Report(monitor_.Performance(problem)); }

void ServiceAlerts::Report(const std::vector<ProblemChange>& changes) {
  for (const ProblemChange& c : changes) {
    if (c.key == "logger") {
      if (c.problem) {
        // The reason is brought up to date first, so the line below names the current one.
        const LoggerSilence kind = monitor_.Silence(AlertMonitor::Clock::now());
        if (kind != silence_) {
          silence_ = kind;
          emit silenceChanged(kind);
        }
        if (kind == LoggerSilence::NoSync)
          SayLine("the logger answers block 1 only now and then: " + QString::fromUtf8(LoggerSilenceText(kind)));
        else
          SayLine(QString("the logger has not answered block 1 for %1 s: %2")
                      .arg(timing_.silence.count() / 1000)
                      .arg(QString::fromUtf8(LoggerSilenceText(kind))));
      } else {
        SayLine("the logger answers again");
      }
    } else if (c.key == "performance") {
      SayLine(c.problem ? "plant: Anlage unter Erwartung" : "plant: back to its expected performance");
    } else if (const auto id = ProblemId::FromKey(c.key)) {
      SayLine(QString("inverter %1: %2").arg(id->inverter).arg(c.problem ? "far below the others" : "producing again"));
    }
    // Emitted for every change, also for a key that matched no branch above.
    emit problemChanged(QString::fromStdString(c.key), c.problem);
  }
}
