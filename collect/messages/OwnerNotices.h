#pragma once
// Turns the service's problem flags into messages to the owner: the pause
// rule decides when, the German texts what; the daily report goes out when
// the logger's clock passes its time. Runs on the service's thread and only
// hands messages to the notifier, which delivers them on its own.

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CollectService.h"
#include "MessageMoments.h"
#include "Notifier.h"
#include "NotifyPause.h"

struct OwnerNoticeSettings {
  QString plant = "plant";
  int pauseMinutes = 15;
  std::optional<int> dailyReportMinute;  // logger time, minutes after midnight
};

class OwnerNotices final : public QObject {
  Q_OBJECT
 public:
  // `restored`: what earlier runs reported last, per problem key.
  OwnerNotices(OwnerNoticeSettings settings, const CollectService& service, std::unique_ptr<Notifier> notifier,
               const std::map<std::string, ReportedProblem>& restored, QObject* parent = nullptr);
  ~OwnerNotices() override;

  void ProblemChanged(const QString& key, bool problem);
  void SequenceEnded();
  NotifyStatus Status() const { return notifier_->Status(); }
  void Stop();

 private:
  void Tick();
  void Emit(const DueMessage& due);

  OwnerNoticeSettings settings_;
  const CollectService& service_;
  std::unique_ptr<Notifier> notifier_;
  void Tell(const std::string& key, bool problem);

  NotifyPause pause_;
  MessageMoments moments_;
  QTimer timer_;
  std::optional<std::pair<std::string, int>> lastLoggerMinute_;  // date, minute of the previous sequence
};

// The problems whose latest message said they are open: the alerts start
// with them raised after a restart, so their all-clear is not lost.
std::vector<std::string> OpenReported(const std::map<std::string, ReportedProblem>& reported);

// The daily report of the service's state now, with the day curve page of
// `image` drawn on this thread (empty attachment when it cannot be drawn).
// `archived`: the service keeps an archive, so the inverters' lost energy can
// be learned from the days before.
OwnerMessage DailyReportOf(const QString& plant, const CollectState& state, const PlantDataImage& image,
                           bool archived);
