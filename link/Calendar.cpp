/*
 * Does date arithmetic in two ways: ShiftDays walks day by day over the month lengths, while
 * DayNumber and DateOfDayNumber convert through the day count of std::chrono. The functions share
 * no state, and the texts are built from the fields as given, without a validity check.
 */
#include "Calendar.h"

#include <array>
#include <chrono>
#include <cstdio>

bool IsLeapYear(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(long long year, int month) {
  static constexpr std::array<int, 13> kDays{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Entry 0 of the table is a filler, so the month indexes it directly.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[std::size_t(month)];
}

bool ValidCalendarDate(int year, int month, int day) {
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

CalendarDate ShiftDays(CalendarDate date, int days) {
  for (; days < 0; ++days) {
    if (--date.day >= 1) continue;
    if (--date.month < 1) {
      date.month = 12;
      --date.year;
    }
    // The month is already the earlier one here, so day 0 becomes its last day: 2024-03-01 back
    // one day gives 2024-02-29.
    date.day = DaysInMonth(date.year, date.month);
  }
  for (; days > 0; --days) {
    if (++date.day <= DaysInMonth(date.year, date.month)) continue;
    date.day = 1;
    if (++date.month > 12) {
      date.month = 1;
      ++date.year;
    }
  }
  return date;
}

long long DayNumber(const CalendarDate& d) {
  using namespace std::chrono;
  // 1970-01-01 gives 0 and the day before it -1.
  return sys_days{year{d.year} / month{unsigned(d.month)} / day{unsigned(d.day)}}.time_since_epoch().count();
}

CalendarDate DateOfDayNumber(long long number) {
  using namespace std::chrono;
  const year_month_day d{sys_days{days{number}}};
  return CalendarDate{int(d.year()), int(unsigned(d.month())), int(unsigned(d.day()))};
}

std::string CalendarDateText(const CalendarDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string CalendarTimeText(const CalendarTime& time) {
  char text[16];
  std::snprintf(text, sizeof text, "T%02d:%02d", time.hour, time.minute);
  return CalendarDateText(time.date) + text;
}
