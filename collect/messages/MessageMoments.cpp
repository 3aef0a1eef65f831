#include "MessageMoments.h"

#include <QDateTime>

#include "ProblemTexts.h"

namespace {
const std::string kLogger = ProblemId::Logger().Key();
// Figures older than this say their age.
constexpr long long kFreshMinutes = 2;

std::optional<QDateTime> TimeOf(const std::string& text) {
  const QDateTime t = QDateTime::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-ddTHH:mm"));
  if (!t.isValid()) return std::nullopt;
  return QDateTime(t.date(), t.time(), Qt::UTC);  // the logger's wall time: no shifts of its own
}
}  // namespace

std::optional<long long> MinutesBetween(const std::string& from, const std::string& to) {
  const auto a = TimeOf(from), b = TimeOf(to);
  if (!a || !b) return std::nullopt;
  return a->secsTo(*b) / 60;
}

void MessageMoments::Observe(const PlantValues& figures, Clock::time_point now) {
  // The host's time the logger's clock was first seen at: a sequence without
  // a new clock does not make old figures look fresh.
  if (!figures.time) return;
  if (latest_ && latest_->figures.time == figures.time) latest_->figures = figures;
  else latest_ = Seen{figures, now};
}

std::vector<std::pair<std::string, bool>> MessageMoments::Sequence(const PlantValues& figures, Clock::time_point now) {
  Observe(figures, now);
  std::vector<std::pair<std::string, bool>> ready;
  if (loggerClearWaits_) {
    loggerClearWaits_ = false;
    changedAt_[kLogger] = latest_;
    ready.emplace_back(kLogger, false);
  }
  return ready;
}

bool MessageMoments::Changed(const std::string& key, bool problem, Clock::time_point now) {
  (void)now;
  if (key == kLogger) {
    loggerClearWaits_ = !problem;
    if (!problem) return false;
  }
  // A raise or an inverter's or the plant's change comes with (or after) its
  // sequence; the logger's silence dates from the last good sequence.
  changedAt_[key] = latest_;
  return true;
}

std::optional<std::string> MessageMoments::LoggerNow(Clock::time_point now) const {
  if (!latest_) return std::nullopt;
  const auto t = TimeOf(*latest_->figures.time);
  if (!t) return latest_->figures.time;
  const long long minutes = std::chrono::duration_cast<std::chrono::minutes>(now - latest_->at).count();
  return t->addSecs(std::max(0LL, minutes) * 60).toString(QStringLiteral("yyyy-MM-ddTHH:mm")).toStdString();
}

ProblemEvent MessageMoments::EventOf(const ProblemId& id, bool problem, LoggerSilence silence,
                                     Clock::time_point now) const {
  ProblemEvent e;
  e.id = id;
  e.problem = problem;
  e.silence = silence;
  e.loggerTime = LoggerNow(now);
  const auto it = changedAt_.find(id.Key());
  if (it == changedAt_.end() || !it->second) return e;
  const Seen& seen = *it->second;
  e.since = seen.figures.time;
  e.figures = seen.figures;
  e.figuresStale = id.kind == ProblemId::Kind::Logger && problem;  // nothing newer comes while it is silent
  if (e.loggerTime && seen.figures.time)
    if (const auto age = MinutesBetween(*seen.figures.time, *e.loggerTime); age && *age > kFreshMinutes)
      e.figuresAgeMinutes = *age;
  return e;
}
