#pragma once
// The service's problem flags over the link: the logger's silence, checked
// every second against the host's monotonic clock, and the inverters far
// below the others, judged after each sequence. It also keeps the logger's
// clock of the latest sequence, to date an alert between sequences.

#include <QObject>
#include <optional>
#include <vector>

#include "Alerts.h"
#include "ArchiveRecords.h"
#include "LinkHealth.h"

class AlertMonitor final : public QObject {
  Q_OBJECT
 public:
  explicit AlertMonitor(std::chrono::milliseconds loggerSilence, QObject* parent = nullptr);

  // Only answers after `lastSync` count; the silence is counted from now.
  void Start(std::optional<LinkHealthState::Clock::time_point> lastSync);
  // The one-second check of the logger flag against the link's latest answer.
  void CheckLogger(std::optional<LinkHealthState::Clock::time_point> lastSync);
  // One block sequence ended with this image: the inverter flags that changed.
  std::vector<AlertChange> SequenceEnded(const PlantDataImage& image, std::bitset<32> received);

  bool LoggerProblem() const { return loggerAlert_.Problem(); }
  // The logger's clock of the latest sequence, advanced by the host's time
  // since; empty before a sequence brought a valid one.
  std::optional<ArchiveTime> AlertTime() const;
  const std::optional<ArchiveTime>& LoggerTime() const { return loggerTime_; }

 signals:
  // A new block-1 answer came.
  void loggerAnswered();
  void loggerFlagChanged(bool problem);

 private:
  std::chrono::milliseconds silence_;
  LoggerAlert loggerAlert_;
  InverterAlerts inverterAlerts_;
  std::optional<LinkHealthState::Clock::time_point> seenSync_;
  std::optional<ArchiveTime> loggerTime_;
  LinkHealthState::Clock::time_point loggerTimeAt_;
};
