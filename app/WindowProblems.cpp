/*
 * Feeds two inputs, the one-second tick and the end of a block sequence, into one monitor and
 * turns the changes it reports into dated alert rows. Sequence also hands the image to the
 * logger's clock, which Second and PerformanceDue then read. Lines asks the monitor afresh and
 * keeps nothing.
 */
#include "WindowProblems.h"

#include "ProblemTexts.h"

WindowProblems::WindowProblems(Clock::time_point start, AlertMonitor::Timing timing) : monitor_(start, timing) {}

std::vector<AlertRow> WindowProblems::Dated(const std::vector<ProblemChange>& changes,
                                            const std::optional<CalendarTime>& at) const {
  std::vector<AlertRow> rows;
  // Before the logger's clock was ever read a change cannot be dated: shown, not archived.
  if (at)
    for (const ProblemChange& c : changes) rows.push_back({*at, c.key, c.problem});
  return rows;
}

std::vector<AlertRow> WindowProblems::Second(std::optional<Clock::time_point> lastSync, Clock::time_point now) {
  std::vector<ProblemChange> changes;
  // The tick may pass the same newest answer again and again; seenSync_ lets the monitor hear of
  // it once.
  if (lastSync && lastSync != seenSync_) {
    seenSync_ = lastSync;
    changes = monitor_.Answered(*lastSync);
  }
  for (const ProblemChange& c : monitor_.Tick(now)) changes.push_back(c);
  return Dated(changes, dating_.At(now));
}

void WindowProblems::Sequence(const PlantDataImage& image, std::bitset<32> received, Clock::time_point now,
                              ArchiveRecords& records) {
  // The clock comes first, so that this sequence's own changes get its time.
  dating_.Sequence(image, now);
  for (AlertRow& row : Dated(monitor_.Sequence(image, received), dating_.LoggerTime()))
    records.alerts.push_back(std::move(row));
}

std::optional<CalendarDate> WindowProblems::PerformanceDue() {
  const std::optional<CalendarTime>& t = dating_.LoggerTime();
  // yesterday_ is not asked until the clock has been read, so no day is due before then.
  return t ? yesterday_.Sequence(t->date) : std::nullopt;
}

std::string WindowProblems::Lines(Clock::time_point now) const {
  std::string lines;
  for (const std::string& key : monitor_.OpenProblems()) {
    const std::optional<ProblemId> id = ProblemId::FromKey(key);
    if (!id) continue;
    if (!lines.empty()) lines += '\n';
    lines += ProblemText(*id, true, monitor_.Silence(now));
  }
  return lines;
}
