#pragma once
// The simulated logger's clock: civil local time, counted in minutes since
// 1970-01-01 00:00, either the host's clock or a given start time running at
// a speed factor.

#include <chrono>
#include <optional>
#include <string>

#include "Calendar.h"

struct LoggerTime {
  int year = 2000;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59; only a clock's start time carries seconds
};

inline constexpr long long kMinutesPerDay = 1440;

// Days since 1970-01-01 of a civil date, and back.
long long DayNumber(int year, int month, int day);
LoggerTime TimeOfMinute(long long minuteNumber);
long long MinuteNumber(const LoggerTime& time);

// "YYYY-MM-DD HH:MM", checked as a real date and time; nullopt otherwise.
std::optional<LoggerTime> ParseLoggerTime(const std::string& text);
std::string FormatLoggerTime(const LoggerTime& time);

// The host's local time now.
LoggerTime HostLocalTime();

class SimClock {
 public:
  // start: the logger time at construction (the host's local time when none);
  // speed: logger seconds per real second (0 freezes the clock).
  SimClock(std::optional<LoggerTime> start, double speed);
  // Logger minute number now.
  long long NowMinute() const;

 private:
  LoggerTime start_;
  double speed_;
  std::chrono::steady_clock::time_point origin_;
};

// Logger minute number after `elapsedSeconds` of real time from `start`.
long long MinuteAfter(const LoggerTime& start, double speed, double elapsedSeconds);
