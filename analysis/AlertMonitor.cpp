/*
 * Turns logger answers, one-second ticks, block sequences and performance verdicts into lists of
 * the flags that flipped, so an empty list means there is nothing to report. The logger flag has
 * two sources, the plain timer in logger_ and the starvation verdict of silence_, and both are
 * consulted on an answer as well as on a tick. Restore sets flags without returning changes, so it
 * belongs before the first event. AlertDating and YesterdayWatch keep their own state, each fed
 * once per sequence.
 */
#include "AlertMonitor.h"

#include <algorithm>

#include "PlantFigures.h"
#include "ProblemTexts.h"

namespace {
// The keys the alerts are archived and reported under.
const std::string kLogger = ProblemId::Logger().Key();
const std::string kPerformance = ProblemId::Performance().Key();
std::string InverterProblemKey(int k) { return ProblemId::Inverter(k).Key(); }
}  // namespace

AlertMonitor::AlertMonitor(Clock::time_point start) : AlertMonitor(start, Timing{}) {}

AlertMonitor::AlertMonitor(Clock::time_point start, Timing timing)
    : logger_(start, timing.silence),
      silence_(start, timing.silence, timing.probeAfter, timing.probeEvery) {}

std::vector<ProblemChange> AlertMonitor::Answered(Clock::time_point at) {
  silence_.SyncAnswered(at);
  const bool was = logger_.Problem();
  // Answer clears the flag and the starvation test may raise it again at once. Comparing with the
  // state before both steps keeps a starved logger from being reported as cleared on each answer.
  logger_.Answer(at);
  // An answer now and then while another program takes the rest is no recovery.
  if (silence_.Starved(at)) logger_.Raise();
  if (was == logger_.Problem()) return {};
  return {{kLogger, logger_.Problem()}};
}

std::vector<ProblemChange> AlertMonitor::Tick(Clock::time_point now) {
  bool raised = logger_.Tick(now);
  // Scattered answers keep restarting the timer inside logger_, so starvation needs its own test
  // here. Checking the flag first reports the raise only once.
  if (!logger_.Problem() && silence_.Starved(now)) {
    logger_.Raise();
    raised = true;
  }
  if (!raised) return {};
  return {{kLogger, true}};
}

std::vector<ProblemChange> AlertMonitor::Sequence(const PlantDataImage& image, std::bitset<32> received) {
  if (received.test(2))
    silence_.ClockSeen(std::uint16_t(LoggerHour(image)), std::uint16_t(LoggerMinute(image)));
  const bool counts = received.test(3) && received.test(4) && received.test(5);
  std::vector<ProblemChange> changes;
  for (const AlertChange& c : inverters_.Update(SequenceFiguresOf(image, counts)))
    changes.push_back({InverterProblemKey(c.inverter), c.problem});
  return changes;
}

std::vector<ProblemChange> AlertMonitor::Performance(bool problem) {
  if (problem == performance_) return {};
  performance_ = problem;
  return {{kPerformance, problem}};
}

void AlertMonitor::Restore(const std::vector<std::string>& openKeys) {
  for (const std::string& key : openKeys) {
    const std::optional<ProblemId> id = ProblemId::FromKey(key);
    if (!id) continue;
    switch (id->kind) {
      case ProblemId::Kind::Logger: logger_.Raise(); break;
      case ProblemId::Kind::Inverter: inverters_.Raise(id->inverter); break;
      case ProblemId::Kind::Performance: performance_ = true; break;
    }
  }
}

std::vector<std::string> AlertMonitor::OpenProblems() const {
  std::vector<std::string> open;
  if (LoggerProblem()) open.push_back(kLogger);
  for (int k = 1; k <= kAlertInverters; ++k)
    if (InverterProblem(k)) open.push_back(InverterProblemKey(k));
  if (performance_) open.push_back(kPerformance);
  return open;
}

void AlertDating::Sequence(const PlantDataImage& image, Clock::time_point now) {
  if (const auto t = LoggerTimeOf(image)) {
    loggerTime_ = t;
    seenAt_ = now;
  }
}

std::optional<CalendarTime> AlertDating::At(Clock::time_point now) const {
  if (!loggerTime_) return std::nullopt;
  constexpr long long kMinutesADay = 24 * 60;
  const long long elapsedMinutes = std::chrono::duration_cast<std::chrono::minutes>(now - seenAt_).count();
  // Counts minutes from midnight of the logger's date. A time of 23:50 seen 25 minutes ago gives
  // 1430 + 25 = 1455, which is one day on at 00:15. A `now` before seenAt_ counts as no time
  // passed.
  const long long minutes = loggerTime_->hour * 60 + loggerTime_->minute + std::max(0LL, elapsedMinutes);
  CalendarTime t;
  t.date = ShiftDays(loggerTime_->date, int(minutes / kMinutesADay));
  t.hour = int(minutes % kMinutesADay / 60);
  t.minute = int(minutes % 60);
  return t;
}

std::optional<CalendarDate> YesterdayWatch::Sequence(const CalendarDate& today) {
  // Must be compared before sequenceDay_ is overwritten, or the first sequence of a day would
  // already pass.
  const bool dayGoesOn = sequenceDay_ == today;
  sequenceDay_ = today;
  if (!dayGoesOn || readOn_ == today) return std::nullopt;
  readOn_ = today;
  return ShiftDays(today, -1);
}
