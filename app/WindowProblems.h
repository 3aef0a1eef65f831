#pragma once
// The window's problem flags: the alert monitor the service runs, here on the
// window's own block sequences and its one-second tick. Each change is dated
// by the logger's clock for the window's archive, and the open problems are
// said in German, one a line, for the line below the pages. The window sends
// no messages. No widget here: the window shows the lines.

#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "AlertMonitor.h"
#include "ArchiveRecords.h"
#include "PlantData.h"

class WindowProblems {
 public:
  using Clock = AlertMonitor::Clock;
  explicit WindowProblems(Clock::time_point start, AlertMonitor::Timing timing = AlertMonitor::Timing{});

  // The one-second check; `lastSync`: the newest block-1 answer so far.
  // Returns the changes to archive.
  std::vector<AlertRow> Second(std::optional<Clock::time_point> lastSync, Clock::time_point now);
  // A block sequence ended with the blocks `received`: its changes join its records.
  void Sequence(const PlantDataImage& image, std::bitset<32> received, Clock::time_point now, ArchiveRecords& records);

  // After a sequence: the day whose performance is to be read now (once a logger day), if any.
  std::optional<CalendarDate> PerformanceDue();
  // That day's figures were read: whether the plant is below its expectation
  // (not archived: the archive's own figures tell it).
  void Performance(bool problem) { monitor_.Performance(problem); }
  void PerformanceFailed() { yesterday_.ReadFailed(); }

  // The open problems, one sentence a line; empty when there is none.
  std::string Lines(Clock::time_point now) const;

 private:
  std::vector<AlertRow> Dated(const std::vector<ProblemChange>& changes, const std::optional<CalendarTime>& at) const;

  AlertMonitor monitor_;
  AlertDating dating_;
  YesterdayWatch yesterday_;
  std::optional<Clock::time_point> seenSync_;
};
