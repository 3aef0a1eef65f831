/*
 * Raises and clears the logger flag from the link's latest answer time, and hands each ended
 * sequence to the inverter judgement. Start sets the baseline that CheckLogger compares against,
 * while SequenceEnded stores the logger's clock together with the host's, a pair AlertTime later
 * extrapolates from.
 */
#include "AlertMonitor.h"

#include <QDateTime>
#include <QTimeZone>

AlertMonitor::AlertMonitor(std::chrono::milliseconds loggerSilence, QObject* parent)
    : QObject(parent), silence_(loggerSilence), loggerAlert_(LoggerAlert::Clock::now(), loggerSilence) {}

void AlertMonitor::Start(std::optional<LinkHealthState::Clock::time_point> lastSync) {
  seenSync_ = lastSync;
  loggerAlert_ = LoggerAlert(LoggerAlert::Clock::now(), silence_);
}

void AlertMonitor::CheckLogger(std::optional<LinkHealthState::Clock::time_point> lastSync) {
  if (lastSync && lastSync != seenSync_) {
    seenSync_ = lastSync;
    emit loggerAnswered();
    if (loggerAlert_.Answer(*seenSync_)) emit loggerFlagChanged(loggerAlert_.Problem());
  }
  if (loggerAlert_.Tick(LoggerAlert::Clock::now())) emit loggerFlagChanged(loggerAlert_.Problem());
}

std::vector<AlertChange> AlertMonitor::SequenceEnded(const PlantDataImage& image, std::bitset<32> received) {
  if (const auto t = LoggerTimeOf(image)) {
    loggerTime_ = t;
    loggerTimeAt_ = LinkHealthState::Clock::now();
  }
  // Blocks 3, 4 and 5 must all have arrived for the figures to count; one missing is enough to
  // clear it.
  const bool counts = received.test(3) && received.test(4) && received.test(5);
  return inverterAlerts_.Update(SequenceFiguresOf(image, counts));
}

std::optional<ArchiveTime> AlertMonitor::AlertTime() const {
  if (!loggerTime_) return std::nullopt;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(LinkHealthState::Clock::now() - loggerTimeAt_).count();
  const ArchiveTime& t = *loggerTime_;
  // UTC has no daylight-saving jumps, so adding seconds never skips or repeats an hour: 23:59 plus
  // 120 seconds gives 00:01 on the next day.
  const QDateTime at = QDateTime(QDate(t.date.year, t.date.month, t.date.day), QTime(t.hour, t.minute), QTimeZone::utc())
                           .addSecs(elapsed);
  return ArchiveTime{{at.date().year(), at.date().month(), at.date().day()}, at.time().hour(), at.time().minute()};
}
