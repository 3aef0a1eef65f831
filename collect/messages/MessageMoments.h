#pragma once
// Which of the logger's moments a problem's message tells of: "Seit" is the
// logger's time of the first sequence that showed the problem (for a silent
// logger its last good sequence), "Behoben seit" that of the sequence that
// cleared it, and the figures are that sequence's, with their age when they
// are old. The logger's all-clear comes with its first block-1 answer, before
// that sequence has brought its clock and figures: it waits for the sequence
// to end. Pure: the caller brings the sequences and the host's monotonic time
// (only spans of it are used; the logger's clock gives every time of day).

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "NotifyTexts.h"
#include "PlantValues.h"

class MessageMoments {
 public:
  using Clock = std::chrono::steady_clock;

  // The newest sequence's figures (their time the logger's), as the state
  // holds them when a flag changes: a sequence's own changes come before it ends.
  void Observe(const PlantValues& figures, Clock::time_point now);
  // A block sequence ended with these figures. Returns the flag changes that
  // waited for it, to be told now.
  std::vector<std::pair<std::string, bool>> Sequence(const PlantValues& figures, Clock::time_point now);
  // A problem flag changed at `now`. False when its change waits for the next
  // sequence (the logger's all-clear).
  bool Changed(const std::string& key, bool problem, Clock::time_point now);
  // The message of the latest change of `key`, as of `now`.
  ProblemEvent EventOf(const ProblemId& id, bool problem, LoggerSilence silence, Clock::time_point now) const;

 private:
  struct Seen {
    PlantValues figures;
    Clock::time_point at;
  };
  // The logger's time now, from its latest clock and the host's time since.
  std::optional<std::string> LoggerNow(Clock::time_point now) const;

  std::optional<Seen> latest_;             // the newest sequence with the logger's time
  std::map<std::string, std::optional<Seen>> changedAt_;  // per key: the sequence of its change
  bool loggerClearWaits_ = false;
};

// Minutes from one "YYYY-MM-DDTHH:MM" to another; none when either is not such a time.
std::optional<long long> MinutesBetween(const std::string& from, const std::string& to);
