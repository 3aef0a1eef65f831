/*
 * Judges from times the caller passes in why block-1 answers are missing. The answer, clock and
 * probe calls record events, and Kind weighs them: a recent block-1 answer leads to the Starved
 * test, otherwise a recent probe answer and its clock decide. ProbeDue changes nothing, so the
 * caller must report a sent probe with ProbeSent or the probe stays due.
 */
#include "LoggerSilence.h"

const char* LoggerSilenceKey(LoggerSilence kind) {
  switch (kind) {
    case LoggerSilence::Answering: return "answering";
    case LoggerSilence::NoSync: return "no_sync";
    case LoggerSilence::Stuck: return "stuck";
    case LoggerSilence::Silent: return "silent";
  }
  return "silent";
}

const char* LoggerSilenceText(LoggerSilence kind) {
  switch (kind) {
    case LoggerSilence::Answering: return "";
    case LoggerSilence::NoSync:
      return "Datenlogger wird von einem anderen Programm abgefragt: dieses Programm bitte über den Dienst lesen "
             "lassen (--relay)";
    case LoggerSilence::Stuck: return "Datenlogger antwortet, seine Uhr steht";
    case LoggerSilence::Silent: return "Datenlogger antwortet nicht";
  }
  return "Datenlogger antwortet nicht";
}

void LoggerSilenceWatch::SyncAnswered(Clock::time_point at) {
  lastSync_ = at;
  // With the last probe forgotten, the next silence gets its first probe as soon as probeAfter_
  // has passed, without waiting out probeEvery_.
  lastProbe_.reset();
  syncs_.push_back(at);
  while (!syncs_.empty() && at - syncs_.front() >= silence_) syncs_.pop_front();
}

bool LoggerSilenceWatch::Starved(Clock::time_point now) const {
  // Until a whole silence span has passed since the start, few answers prove nothing.
  if (now - start_ < silence_ || !lastProbeAnswer_ || now - *lastProbeAnswer_ >= silence_ || !clockMoved_) return false;
  int answers = 0;
  // Counted against now because syncs_ is trimmed only when an answer arrives and may hold older
  // ones.
  for (const Clock::time_point at : syncs_)
    if (now - at < silence_) ++answers;
  return answers < 2;
}

void LoggerSilenceWatch::ClockSeen(std::uint16_t hour, std::uint16_t minute) { clock_ = LoggerClock{hour, minute}; }

bool LoggerSilenceWatch::ProbeDue(Clock::time_point now) const {
  if (now - lastSync_ < probeAfter_) return false;
  return !lastProbe_ || now - *lastProbe_ >= probeEvery_;
}

void LoggerSilenceWatch::ProbeSent(Clock::time_point at) {
  lastProbe_ = at;
}

void LoggerSilenceWatch::ProbeAnswered(Clock::time_point at, std::uint16_t hour, std::uint16_t minute) {
  const LoggerClock now{hour, minute};
  // Without an earlier clock there is nothing to compare: a logger that
  // answers data requests but no block-1 request is most likely being polled.
  clockMoved_ = !clock_ || !(*clock_ == now);
  clock_ = now;
  lastProbeAnswer_ = at;
}

LoggerSilence LoggerSilenceWatch::Kind(Clock::time_point now) const {
  // lastSync_ begins as the start time, so a logger not yet heard from counts as Answering until
  // the first span is over.
  if (now - lastSync_ < silence_) return Starved(now) ? LoggerSilence::NoSync : LoggerSilence::Answering;
  if (lastProbeAnswer_ && now - *lastProbeAnswer_ < silence_)
    return clockMoved_ ? LoggerSilence::NoSync : LoggerSilence::Stuck;
  return LoggerSilence::Silent;
}
