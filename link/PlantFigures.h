#pragma once
// The figures derived from the logger's words, read from any image. Pure:
// nothing here writes into the image; a page that writes a word back does so
// itself. Every index is checked, so no word value can make a reader leave a
// table.

#include <cstdint>
#include <optional>

#include "Calendar.h"
#include "PlantData.h"
#include "PlantLayout.h"

// A single word by its position in the layout.
inline std::uint32_t WordOf(const PlantDataImage& image, PlantLayout::WordAt at) { return image.Word(at.block, at.word); }

// The logger's date and clock words as received.
std::uint32_t LoggerDay(const PlantDataImage& image);
std::uint32_t LoggerMonth(const PlantDataImage& image);
std::uint32_t LoggerYearWord(const PlantDataImage& image);  // years since 1900
std::uint32_t LoggerHour(const PlantDataImage& image);
std::uint32_t LoggerMinute(const PlantDataImage& image);
// The logger's date and clock, empty when they make no calendar date and time
// of day (year word 0 counts as no date).
std::optional<CalendarTime> LoggerTimeOf(const PlantDataImage& image);
// Today's day of the year (1-based, 366-day layout) from the day and month
// words, read unsigned and wrapping like the day word; none when the month
// word is outside 1..12.
std::optional<int> TodayDayOfYear(const PlantDataImage& image);
// Daily-table entry (0-based) of a date: the 366-day layout keeps 29 February.
constexpr long DailyEntryOf(int month, int day) { return PlantLayout::kMonthStart[std::size_t(month)] + day - 1L; }

// Day ring: the day slot holding today's samples; a position above 2 means 0.
int DayRingSlot(const PlantDataImage& image);
// The slot holding the day `daysBack` (0..2) days before today.
constexpr int DaySlotBefore(int todaySlot, int daysBack) {
  return (todaySlot + PlantLayout::kDaySlots - daysBack) % PlantLayout::kDaySlots;
}
// The minute of three-minute slot s (0..19) of the counters' minute ring at
// logger time `now`: this hour up to the running slot, the hour before after it.
CalendarTime MinuteRingTime(const CalendarTime& now, int slot);
// Index of the running ten-minute sample, (60 x hour + minute) div 10; none
// when the clock words make no time of day.
std::optional<int> RunningSampleIndex(const PlantDataImage& image);

// Sensor: the flag is exactly 1.
bool HasSensor(const PlantDataImage& image);
// Module temperature maximum of today in degrees C; none for the codes 0 and 120 or above.
std::optional<int> ModuleTemperatureMax(const PlantDataImage& image);

// Counters configured, limited to the 48 the words hold.
int ConfiguredCounters(const PlantDataImage& image);
// Counter k's words (0 outside 1..48): power 0.1 kW, today's energy 0.01 kWh,
// year energy 0.01 kWh (the word pair high << 16 | low), minute-ring slot s
// (0..19) power 0.1 kW.
std::uint32_t CounterPower(const PlantDataImage& image, int k);
std::uint32_t CounterDayEnergy(const PlantDataImage& image, int k);
std::uint32_t CounterYearEnergyOf(const PlantDataImage& image, int k);
std::uint32_t CounterMinutePower(const PlantDataImage& image, int k, int slot);

// Plant power in 0.1 kW: all 48 counters' power words (64-bit, as a snapshot
// can fill the slots with any 32-bit value).
std::int64_t PlantPower(const PlantDataImage& image);
// Today's plant energy in 0.01 kWh: all 48 counters' words summed with 32-bit
// wrap-around, as the pages show it.
std::int32_t TodayEnergy(const PlantDataImage& image);

// Month count: 1-based index of the current month's entry; 0 before any data.
std::uint32_t MonthCount(const PlantDataImage& image);
// Table entries; outside the table (and negative) read 0.
std::uint32_t MonthlyEnergyEntry(const PlantDataImage& image, long entry);
std::uint32_t DailyEnergyEntry(const PlantDataImage& image, long entry);
// The monthly table's part of the month, year and total energy in kWh (today's
// energy not included): entry count - 1; the current month's year up to it;
// all entries up to it. A count of 0 reads no entry; entries past the table's
// end add 0.
std::int32_t MonthTableEnergy(const PlantDataImage& image);
std::int32_t YearTableEnergy(const PlantDataImage& image);
std::int32_t TotalTableEnergy(const PlantDataImage& image);

// The calendar month of monthly entry e: month e mod 12 + 1 of year
// 2000 + recording start year word + e div 12 - 2.
struct EntryMonth {
  int year = 0, month = 0;
};
EntryMonth MonthOfEntry(std::uint32_t startYearWord, long entry);
// The recording start's entry: 24 + start month - 1, or 24 (the first entry of
// the start year) when the month word is not 1..12.
constexpr long RecordingStartEntry(std::uint32_t startMonth) {
  constexpr long first = 12L * PlantLayout::kRecordingStartYearSlot;
  return startMonth >= 1 && startMonth <= 12 ? first + long(startMonth) - 1 : first;
}
