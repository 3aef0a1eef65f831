#pragma once
// The service's problem flags: the alert monitor on the service's thread. It
// checks the logger every second (and sends the block-2 probe when its
// silence is to be told apart), judges each block sequence and yesterday's
// figures, says each change on stderr and reports it; it publishes nothing.

#include <QObject>
#include <QString>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "AlertMonitor.h"
#include "CollectState.h"
#include "LinkHealth.h"

class ServiceAlerts final : public QObject {
  Q_OBJECT
 public:
  explicit ServiceAlerts(const CollectSettings& settings, QObject* parent = nullptr);

  // Counts the logger's silence from now; only answers from now on count.
  void Start();
  // The problems the owner was last told are open (before a restart): they
  // start raised at Start, each to clear by its own rule.
  void Restore(std::vector<std::string> openKeys) { restored_ = std::move(openKeys); }
  // No probe goes out any more.
  void Stop() { stopped_ = true; }

  // The one-second check of the logger flag, also while no sequence runs.
  void CheckLogger();
  // One block sequence ended with the blocks `received`.
  void SequenceEnded(const PlantDataImage& image, std::bitset<32> received);
  // Yesterday's figures were read.
  void PerformanceRead(bool problem);

 signals:
  // A problem flag changed: key "logger", "inverter_<k>" or "performance".
  void problemChanged(const QString& key, bool problem);
  // A problem starts raised, as restored.
  void problemRestored(const QString& key);
  // Why the logger is silent changed (Answering once it answers).
  void silenceChanged(LoggerSilence kind);

 private:
  void Report(const std::vector<ProblemChange>& changes);
  void Probe();

  AlertMonitor::Timing timing_;
  AlertMonitor monitor_;
  LoggerSilence silence_ = LoggerSilence::Answering;
  std::optional<LinkHealthState::Clock::time_point> seenSync_;
  std::vector<std::string> restored_;
  bool stopped_ = false;
};
