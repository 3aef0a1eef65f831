#pragma once
// The civil calendar the logger dates its words by: leap years, month lengths,
// day steps, and the texts dates are written as.

#include <compare>
#include <string>

struct CalendarDate {
  int year = 2000, month = 1, day = 1;
  auto operator<=>(const CalendarDate&) const = default;
};
struct CalendarTime {
  CalendarDate date;
  int hour = 0, minute = 0;
  auto operator<=>(const CalendarTime&) const = default;
};

// Any year, so a word read unsigned keeps its value.
bool IsLeapYear(long long year);
// Days of a month 1..12 of a year; 0 for any other month.
int DaysInMonth(long long year, int month);
bool ValidCalendarDate(int year, int month, int day);
// The date `days` days later (earlier when negative).
CalendarDate ShiftDays(CalendarDate date, int days);
// Days since 1970-01-01 of a proleptic Gregorian date, and the date of such a number.
long long DayNumber(const CalendarDate& date);
CalendarDate DateOfDayNumber(long long number);

// "YYYY-MM-DD" and "YYYY-MM-DDTHH:MM".
std::string CalendarDateText(const CalendarDate& date);
std::string CalendarTimeText(const CalendarTime& time);
