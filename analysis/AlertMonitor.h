#pragma once
// The plant's problem flags with their state: the logger flag on the
// one-second tick and the kind of its silence (with the block-2 probe that
// tells the kinds apart), the inverter flags over the block sequences, and the
// performance flag from yesterday's figures. Pure: the caller brings the
// clock, the sequences and the figures, and gets back the flags that changed,
// keyed "logger", "inverter_<k>" and "performance" as the alerts are archived.
// The service and the window run the same monitor.

#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AlertRules.h"
#include "Calendar.h"
#include "LoggerSilence.h"
#include "PlantData.h"

struct ProblemChange {
  std::string key;
  bool problem = false;
  bool operator==(const ProblemChange&) const = default;
};

class AlertMonitor {
 public:
  using Clock = std::chrono::steady_clock;
  struct Timing {
    std::chrono::milliseconds silence = LoggerAlert::kSilence;
    std::chrono::milliseconds probeAfter = LoggerSilenceWatch::kProbeAfter;  // without a block-1 answer
    std::chrono::milliseconds probeEvery = LoggerSilenceWatch::kProbeEvery;
  };

  explicit AlertMonitor(Clock::time_point start);
  AlertMonitor(Clock::time_point start, Timing timing);

  // The logger. A block-1 answer came at `at`.
  std::vector<ProblemChange> Answered(Clock::time_point at);
  // The one-second check.
  std::vector<ProblemChange> Tick(Clock::time_point now);
  // Why the logger is silent now; Answering while it answers.
  LoggerSilence Silence(Clock::time_point now) const { return silence_.Kind(now); }
  // The block-2 probe: whether one is due now, that one went out, its answer.
  bool ProbeDue(Clock::time_point now) const { return silence_.ProbeDue(now); }
  void ProbeSent(Clock::time_point at) { silence_.ProbeSent(at); }
  void ProbeAnswered(Clock::time_point at, std::uint16_t hour, std::uint16_t minute) {
    silence_.ProbeAnswered(at, hour, minute);
  }

  // One block sequence ended with the blocks `received`: the logger's clock
  // for the probes, the inverter rule (only over sequences with blocks 3, 4, 5).
  std::vector<ProblemChange> Sequence(const PlantDataImage& image, std::bitset<32> received);
  // Yesterday's figures were read: whether the plant is below its expectation.
  std::vector<ProblemChange> Performance(bool problem);

  // The problems reported open before a restart start raised, so each clears
  // by its own rule (and the all-clear is told) while one still present stays
  // raised without a second report. Unknown keys are ignored.
  void Restore(const std::vector<std::string>& openKeys);

  bool LoggerProblem() const { return logger_.Problem(); }
  bool InverterProblem(int k) const { return inverters_.Problem(k); }
  bool PerformanceProblem() const { return performance_; }
  // The raised flags by key: the logger first, then the inverters, then the performance.
  std::vector<std::string> OpenProblems() const;

 private:
  LoggerAlert logger_;
  LoggerSilenceWatch silence_;
  InverterAlerts inverters_;
  bool performance_ = false;
};


// Dates the alerts by the logger's clock: its time in the latest sequence
// that had one, advanced by the host's time since.
class AlertDating {
 public:
  using Clock = std::chrono::steady_clock;
  void Sequence(const PlantDataImage& image, Clock::time_point now);
  std::optional<CalendarTime> At(Clock::time_point now) const;
  // The logger's time in the latest sequence that had one.
  const std::optional<CalendarTime>& LoggerTime() const { return loggerTime_; }

 private:
  std::optional<CalendarTime> loggerTime_;
  Clock::time_point seenAt_;
};

// When yesterday's performance is read: once a logger day, at its second
// sequence here (the rows of the first are archived by then), and again after
// a read that failed.
class YesterdayWatch {
 public:
  // A sequence of the logger day `today` ended: the day to read now, if any.
  std::optional<CalendarDate> Sequence(const CalendarDate& today);
  void ReadFailed() { readOn_.reset(); }

 private:
  std::optional<CalendarDate> sequenceDay_;  // the logger day of the sequence before
  std::optional<CalendarDate> readOn_;       // the logger day whose yesterday was read or is being read
};
