#pragma once
// When a problem's message goes out. Messages of one problem are at least
// `pause` apart: a change inside the pause waits, and is sent when the pause
// ends only if the flag still differs from what the last message said, so a
// flapping flag cannot flood anyone. Pure code over seconds since 1970 (wall
// time: the pause and the last report survive a restart).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ReportedProblem {
  bool problem = false;              // what the last message said
  std::optional<std::int64_t> sentAt;  // when it went out; none: never
};

struct DueMessage {
  std::string key;  // the problem's key
  bool problem = false;
  std::int64_t changedAt = 0;  // when the flag took this state
};

class NotifyPause {
 public:
  explicit NotifyPause(std::int64_t pauseSeconds) : pause_(pauseSeconds) {}

  // What earlier runs reported (from the archive).
  void Restore(const std::string& key, ReportedProblem reported);
  // A problem flag is now `problem`. Returns the message to send now, if any.
  std::optional<DueMessage> Change(const std::string& key, bool problem, std::int64_t now);
  // Messages whose pause has ended meanwhile, in key order.
  std::vector<DueMessage> Due(std::int64_t now);
  // What the last message of each problem said, to archive.
  const ReportedProblem* Reported(const std::string& key) const;

 private:
  struct Entry {
    ReportedProblem reported;
    bool flag = false;
    std::int64_t changedAt = 0;
  };
  std::optional<DueMessage> SendIfDue(const std::string& key, Entry& e, std::int64_t now);

  std::int64_t pause_;
  std::map<std::string, Entry> entries_;
};
