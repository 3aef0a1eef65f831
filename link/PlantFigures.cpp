/*
 * Turns raw logger words into checked values in three ways: single words go through WordOf,
 * counter words through Slot32 or the linear readers, and table entries through bounds-checked
 * entry functions that the sums build on. Words arrive unsigned and may hold up to 32 bits, so
 * range checks come before a conversion to int or a use as an index. Nothing is cached; a call
 * reads the image as it stands at that moment.
 */
#include "PlantFigures.h"

#include <algorithm>

using namespace PlantLayout;

std::uint32_t LoggerDay(const PlantDataImage& image) { return WordOf(image, kLoggerDay); }
std::uint32_t LoggerMonth(const PlantDataImage& image) { return WordOf(image, kLoggerMonth); }
std::uint32_t LoggerYearWord(const PlantDataImage& image) { return WordOf(image, kLoggerYear); }
std::uint32_t LoggerHour(const PlantDataImage& image) { return WordOf(image, kLoggerHour); }
std::uint32_t LoggerMinute(const PlantDataImage& image) { return WordOf(image, kLoggerMinute); }

std::optional<CalendarTime> LoggerTimeOf(const PlantDataImage& image) {
  const std::uint32_t day = LoggerDay(image), month = LoggerMonth(image), yearWord = LoggerYearWord(image);
  const std::uint32_t hour = LoggerHour(image), minute = LoggerMinute(image);
  // The limits are tested while the words are still unsigned, so a huge value cannot turn into a
  // plausible negative int. Year word 8099 is the last accepted and gives 9999.
  if (yearWord == 0 || yearWord > 9999 - 1900 || hour > 23 || minute > 59) return std::nullopt;
  const int year = 1900 + int(yearWord);
  if (month > 12 || day > 31 || !ValidCalendarDate(year, int(month), int(day))) return std::nullopt;
  return CalendarTime{{year, int(month), int(day)}, int(hour), int(minute)};
}

std::optional<int> TodayDayOfYear(const PlantDataImage& image) {
  const std::uint32_t month = LoggerMonth(image);
  // Guards the table index below. For 1 March the result is 60 + 1 = 61, in leap years and others
  // alike.
  if (month < 1 || month > 12) return std::nullopt;
  return int(std::uint32_t(kMonthStart[month]) + LoggerDay(image));
}

int DayRingSlot(const PlantDataImage& image) {
  const std::uint32_t ring = WordOf(image, kDayRingPosition);
  return ring >= std::uint32_t(kDaySlots) ? 0 : int(ring);
}

std::optional<int> RunningSampleIndex(const PlantDataImage& image) {
  const std::uint32_t hour = LoggerHour(image), minute = LoggerMinute(image);
  if (hour > 23 || minute > 59) return std::nullopt;
  // 13:47 gives 827 / 10 = 82; the last minute, 23:59, gives 143, the final sample of a day.
  return int(60 * hour + minute) / 10;
}

CalendarTime MinuteRingTime(const CalendarTime& now, int slot) {
  CalendarTime t = now;
  // The hour is decremented only for slots after the running one, because && stops early
  // otherwise. At 00:07 the running slot is 2, so slot 5 was filled in the hour before: 23:15 on
  // the previous day.
  if (slot > now.minute / 3 && --t.hour < 0) {
    t.hour = 23;
    t.date = ShiftDays(t.date, -1);
  }
  t.minute = 3 * slot;
  return t;
}

bool HasSensor(const PlantDataImage& image) { return WordOf(image, kSensorFlag) == 1; }

std::optional<int> ModuleTemperatureMax(const PlantDataImage& image) {
  constexpr std::uint32_t kOffset = 20, kNoValue = 120;
  const std::uint32_t code = WordOf(image, kModuleTemperature);
  // Code 65 means 45 degrees; codes 1 to 19 give temperatures below zero.
  if (code == 0 || code >= kNoValue) return std::nullopt;
  return int(code) - int(kOffset);
}

int ConfiguredCounters(const PlantDataImage& image) {
  const std::uint32_t n = WordOf(image, kCounterCount);
  return n > std::uint32_t(kCounters) ? kCounters : int(n);
}

namespace {
// Needed because the slot formulas also yield in-range positions for a wrong k: k = 0 would give
// power slot 104, which is no counter's power word.
bool ValidCounter(int k) { return k >= 1 && k <= kCounters; }
}  // namespace

std::uint32_t CounterPower(const PlantDataImage& image, int k) {
  return ValidCounter(k) ? image.Slot32(CounterPowerSlot(k)) : 0;
}

std::uint32_t CounterDayEnergy(const PlantDataImage& image, int k) {
  return ValidCounter(k) ? image.Slot32(CounterDayEnergySlot(k)) : 0;
}

std::uint32_t CounterYearEnergyOf(const PlantDataImage& image, int k) {
  if (!ValidCounter(k)) return 0;
  // Held in 32 bits before the shift so the high half is kept: high 1 and low 2 give 65538.
  // Counter 1 uses linear words 1586 and 1587.
  const std::uint32_t high = image.Linear16(CounterYearEnergyHigh(k));
  const std::uint32_t low = image.Linear16(CounterYearEnergyHigh(k) + 1);
  return high << 16 | low;
}

std::uint32_t CounterMinutePower(const PlantDataImage& image, int k, int slot) {
  // The slot needs its own check: slot 20 of counter 1 would be index 20, which is slot 0 of
  // counter 2.
  if (!ValidCounter(k) || slot < 0 || slot >= kMinuteSlots) return 0;
  return image.Linear16B(CounterMinuteIndex(k, slot));
}

std::int64_t PlantPower(const PlantDataImage& image) {
  std::int64_t sum = 0;
  for (int k = 1; k <= kCounters; ++k) sum += CounterPower(image, k);
  return sum;
}

std::int32_t TodayEnergy(const PlantDataImage& image) {
  // Summed unsigned because wrap-around is defined there; a total of 2^31 or more comes out
  // negative after the conversion.
  std::uint32_t sum = 0;
  for (int k = 1; k <= kCounters; ++k) sum += CounterDayEnergy(image, k);
  return std::int32_t(sum);
}

std::uint32_t MonthCount(const PlantDataImage& image) { return WordOf(image, kMonthCount); }

std::uint32_t MonthlyEnergyEntry(const PlantDataImage& image, long entry) {
  if (entry < 0 || entry >= kMonthlyEntries) return 0;
  return image.Linear16(kMonthlyEnergyTable + entry);
}

std::uint32_t DailyEnergyEntry(const PlantDataImage& image, long entry) {
  if (entry < 0 || entry >= kDailyEntries) return 0;
  return image.Linear16(kDailyEnergyTable + entry);
}

namespace {
// Entries from..to-1 of the monthly table; the sum stops at the table's end.
std::int32_t MonthlySum(const PlantDataImage& image, std::uint32_t from, std::uint32_t to) {
  // Clamping first also bounds the loop when the month count is a huge value. A from at or past
  // the end gives 0.
  to = std::min<std::uint32_t>(to, kMonthlyEntries);
  std::int32_t sum = 0;
  for (std::uint32_t i = from; i < to; ++i) sum += std::int32_t(MonthlyEnergyEntry(image, i));
  return sum;
}
}  // namespace

std::int32_t MonthTableEnergy(const PlantDataImage& image) {
  const std::uint32_t count = MonthCount(image);
  return count == 0 ? 0 : std::int32_t(MonthlyEnergyEntry(image, long(count) - 1));
}

std::int32_t YearTableEnergy(const PlantDataImage& image) {
  const std::uint32_t count = MonthCount(image);
  // Rounds down to the January entry: count 27 gives 26 / 12 * 12 = 24, so entries 24 to 26 are
  // added. The zero test keeps count - 1 from wrapping.
  return count == 0 ? 0 : MonthlySum(image, (count - 1) / 12 * 12, count);
}

std::int32_t TotalTableEnergy(const PlantDataImage& image) { return MonthlySum(image, 0, MonthCount(image)); }

EntryMonth MonthOfEntry(std::uint32_t startYearWord, long entry) {
  // Start year word 24 and entry 26 give 2000 + 24 + 2 - 2 = 2024, month 3. Entry 0 is January two
  // years before the start year.
  return {2000 + int(startYearWord) + int(entry / 12) - kRecordingStartYearSlot, int(entry % 12) + 1};
}
