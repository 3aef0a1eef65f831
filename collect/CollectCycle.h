#pragma once
// The service's minute cycle: the monitor's own schedule on two timers, the
// link to the logger, and after each block sequence (second 28) the
// sequence's records to the archive, the state the web view reads, and once a
// logger day yesterday's performance read from the archive. It decides no
// problem and publishes nothing: it says what happened through its signals
// and keeps the problem flags it is told in its state.

#include <QObject>
#include <QString>
#include <QTimer>
#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "AlertMonitor.h"
#include "ArchiveRecords.h"
#include "CollectState.h"
#include "LinkHealth.h"
#include "PlantData.h"

class ArchiveWriter;
class ArchiveReader;

class CollectCycle final : public QObject {
  Q_OBJECT
 public:
  explicit CollectCycle(const CollectSettings& settings, QObject* parent = nullptr);
  ~CollectCycle() override;
  CollectCycle(const CollectCycle&) = delete;
  CollectCycle& operator=(const CollectCycle&) = delete;

  // Points the link at the logger and starts the cycle and the archive.
  void Start();
  // The cycle stops and the archive writes what is pending.
  void Stop();

  const CollectState& State() const { return state_; }
  // The health as MQTT publishes it: the block counts of the newest ended
  // sequence (never of one in progress), the rest as of now.
  HealthValues HealthNow() const;
  // The same, kept in the state.
  HealthValues RefreshHealth();
  void SetViewerCount(std::function<int()> count) { viewers_ = std::move(count); }
  void SetRelayHealth(std::function<RelayHealth()> health) { relayHealth_ = std::move(health); }
  void SetMessageStatus(std::function<std::pair<int, std::string>()> status) { messageStatus_ = std::move(status); }

  // One block sequence ended: records, state, signals. Called by the schedule at second 28.
  void SequenceEnded();
  // A problem flag changed: kept in the state and archived (at the logger's time).
  void ProblemChanged(const QString& key, bool problem);
  // A problem starts raised, as restored: kept in the state, not archived again.
  void ProblemRestored(const QString& key);
  // Why the logger is silent changed.
  void SilenceChanged(LoggerSilence kind);

 signals:
  // Every second, after the schedule's own step.
  void ticked();
  // A sequence reached second 28 after a block-1 answer: the image as received,
  // before the pages derive their scales and write back into it.
  void sequenceCopied(const PlantDataImage& image, std::bitset<32> received);
  // Every ended sequence with the blocks it received, while its records are
  // open: problem changes reported now are archived with them.
  void sequenceJudged(const PlantDataImage& image, std::bitset<32> received);
  // The sequence's state is in: what it received.
  void stateUpdated(std::bitset<32> received);
  // Yesterday's performance was read into the state.
  void performanceRead(bool problem);
  // After each sequence: the figures changed.
  void refreshed();

 private:
  void Tick();
  // Keeps the flag in the state; false for a key of no flag the state keeps.
  bool Keep(const QString& key, bool problem);
  void Archive(ArchiveRecords records);
  // Yesterday's performance once a logger day, read on the reader's thread.
  void WatchPerformance();
  void PerformanceRead(std::optional<PerformanceYesterday> figures, const QString& error);
  // The figures of the health that are read as of now from elsewhere.
  void FillLive(HealthValues& h) const;

  const CollectSettings& settings_;
  CollectState state_;
  std::unique_ptr<ArchiveWriter> archive_;
  std::unique_ptr<ArchiveReader> performanceReader_;  // yesterday's performance, off the cycle's thread
  YesterdayWatch yesterday_;
  QString performanceError_;                   // said once until it changes
  QTimer timer2_, timer4_;
  std::function<int()> viewers_;
  std::function<RelayHealth()> relayHealth_;
  std::optional<std::string> archiveProblem_;  // while the archive cannot be written
  std::optional<LinkHealthState::Clock::time_point> seenSync_;
  bool linkProblemReported_ = false;
  AlertDating dating_;  // the logger's clock, to date an alert
  std::optional<std::string> lastCycle_;
  ArchiveRecords* sequenceRecords_ = nullptr;  // while a sequence is judged
  bool stopped_ = false;
  std::function<std::pair<int, std::string>()> messageStatus_;
};
