/*
 * Keeps for each problem its present flag beside what was last reported, and yields a message once
 * the two differ and the pause is over.
 */
#include "NotifyPause.h"

void NotifyPause::Restore(const std::string& key, ReportedProblem reported) {
  Entry& e = entries_[key];
  e.reported = reported;
  e.flag = reported.problem;
}

std::optional<DueMessage> NotifyPause::SendIfDue(const std::string& key, Entry& e, std::int64_t now) {
  if (e.flag == e.reported.problem) return std::nullopt;
  // With a pause of 600 and a report at 1000, a change at 1300 waits; Due yields it from 1600 on.
  if (e.reported.sentAt && now < *e.reported.sentAt + pause_) return std::nullopt;
  e.reported = {e.flag, now};
  return DueMessage{key, e.flag, e.changedAt};
}

std::optional<DueMessage> NotifyPause::Change(const std::string& key, bool problem, std::int64_t now) {
  Entry& e = entries_[key];
  // Only a real change moves the time; repeating the same state keeps it.
  if (e.flag != problem) e.changedAt = now;
  e.flag = problem;
  return SendIfDue(key, e, now);
}

std::vector<DueMessage> NotifyPause::Due(std::int64_t now) {
  std::vector<DueMessage> due;
  for (auto& [key, e] : entries_)
    if (auto m = SendIfDue(key, e, now)) due.push_back(*m);
  return due;
}

const ReportedProblem* NotifyPause::Reported(const std::string& key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second.reported;
}
