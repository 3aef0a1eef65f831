/*
 * Converts between civil dates and a running count of minutes since 1970-01-01 00:00, and derives
 * the simulated logger's current minute from real time. MinuteNumber and TimeOfMinute undo each
 * other except for seconds, which a minute count cannot carry. SimClock fixes a start time and a
 * steady-clock origin once, and MinuteAfter works out each reading from those two, so no rounding
 * adds up between calls.
 */
#include "SimClock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {
// Rounds down where plain division rounds towards zero: minute -1 gives day -1, so TimeOfMinute
// yields 23:59 of 1969-12-31 and not a negative time of day.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

long long DayNumber(int year, int month, int day) { return DayNumber(CalendarDate{year, month, day}); }

LoggerTime TimeOfMinute(long long minuteNumber) {
  const long long dayNumber = FloorDiv(minuteNumber, kMinutesPerDay);
  const long long ofDay = minuteNumber - dayNumber * kMinutesPerDay;
  const CalendarDate date = DateOfDayNumber(dayNumber);
  return LoggerTime{date.year, date.month, date.day, int(ofDay / 60), int(ofDay % 60)};
}

long long MinuteNumber(const LoggerTime& time) {
  return DayNumber(time.year, time.month, time.day) * kMinutesPerDay + time.hour * 60 + time.minute;
}

std::optional<LoggerTime> ParseLoggerTime(const std::string& text) {
  LoggerTime t;
  char tail = 0;
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return std::nullopt;
  // Leftover text fills the tail and makes a sixth conversion: "2024-01-02 10:5x" reads minute 5,
  // then x, and is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &tail) != 5)
    return std::nullopt;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return std::nullopt;
  if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59) return std::nullopt;
  return t;
}

std::string FormatLoggerTime(const LoggerTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute);
  return text;
}

LoggerTime HostLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LoggerTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    local.tm_sec > 59 ? 59 : local.tm_sec};
}

// From 10:00:30 at speed 60, 1.5 real seconds add 90 logger seconds, which gives 10:02.
long long MinuteAfter(const LoggerTime& start, double speed, double elapsedSeconds) {
  const double seconds = double(MinuteNumber(start)) * 60.0 + start.second + elapsedSeconds * speed;
  return (long long)std::floor(seconds / 60.0);
}

SimClock::SimClock(std::optional<LoggerTime> start, double speed)
    : start_(start ? *start : HostLocalTime()), speed_(speed), origin_(std::chrono::steady_clock::now()) {}

long long SimClock::NowMinute() const {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - origin_;
  return MinuteAfter(start_, speed_, elapsed.count());
}
