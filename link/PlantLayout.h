#pragma once
// Where the logger keeps each fact in its words: single words as block and
// word, tables as linear words of Area16 (block 5 + L / 100, word L % 100) or
// Area16B (block 22 + L / 100), counters' words as Area32 slots (block 2 +
// S / 100, word S % 100). Every other folder takes positions from here.

#include <array>

namespace PlantLayout {

struct WordAt {
  int block;
  int word;
};

// Block 2: the logger's date, clock and month count.
inline constexpr WordAt kMaxPowerToday{2, 12};      // 0.1 kW, read signed
inline constexpr WordAt kLoggerDay{2, 13};          // 1..31
inline constexpr WordAt kLoggerMonth{2, 14};        // 1..12
inline constexpr WordAt kLoggerYear{2, 15};         // years since 1900
inline constexpr WordAt kLoggerHour{2, 16};         // 0..23
inline constexpr WordAt kLoggerMinute{2, 17};       // 0..59
inline constexpr WordAt kMonthCount{2, 24};         // 1-based index of the current month's entry
// Block 3: today's sensor figures and the logger's deviation flag.
inline constexpr WordAt kDeviatingCounter{3, 75};   // counter 1..48, 0 = none
inline constexpr WordAt kTodayIrradiation{3, 81};   // Wh/m2, 0 = no value
inline constexpr WordAt kModuleTemperature{3, 85};  // maximum today, degrees C + 20; 0 and 120 = no value
// Block 5: recent days, tariff, the day curve's settings and the plant's set-up.
inline constexpr WordAt kYesterdayEnergy{5, 1};     // 0.1 kWh
inline constexpr WordAt kDayBeforeEnergy{5, 2};     // 0.1 kWh
inline constexpr WordAt kTariff{5, 13};             // euro cents per kWh
inline constexpr WordAt kWholeDayFlag{5, 20};       // exactly 1 = day curve over 0..24 h
inline constexpr WordAt kDayRingPosition{5, 24};    // day slot 0..2 holding today
inline constexpr WordAt kRecordingStartMonth{5, 35};  // 1..12
inline constexpr WordAt kRecordingStartYear{5, 36};   // 0..99 within the century
inline constexpr WordAt kCounterCount{5, 37};       // counters configured, 0..48
inline constexpr WordAt kRatedPower{5, 38};         // 0.1 kWp
inline constexpr WordAt kSensorFlag{5, 42};         // exactly 1 = irradiation and temperature sensor
inline constexpr WordAt kYearIrradiation{5, 45};    // kWh/m2, 0 = no value

// Counters (inverters) k = 1..48.
inline constexpr int kCounters = 48;
// The steps of the words in watts and watt hours: a power word's 0.1 kW, a
// counter's day energy's 0.01 kWh, the daily table's 0.1 kWh.
inline constexpr int kPowerStepW = 100;
inline constexpr int kCounterEnergyStepWh = 10;
inline constexpr int kDailyEnergyStepWh = 100;
// Current power, 0.1 kW: block 3 word 4 + k (1..36), block 4 word k - 29 (37..48).
constexpr int CounterPowerSlot(int k) { return k <= 36 ? 104 + k : 171 + k; }
// Today's energy, 0.01 kWh: block 3 word 40 + k (1..27), word 59 + k (28..40),
// block 4 word k - 41 (41..48).
constexpr int CounterDayEnergySlot(int k) { return k <= 27 ? 140 + k : 159 + k; }
// Year energy, 0.01 kWh: a pair of Area16 words from linear 1586, high word first.
inline constexpr long kCounterYearEnergyPairs = 1586;
constexpr long CounterYearEnergyHigh(int k) { return kCounterYearEnergyPairs - 2 + 2L * k; }
// The minute ring: power of counter k in three-minute slot s (minutes 3s..3s+2), 0.1 kW, Area16B.
inline constexpr int kMinuteSlots = 20;
constexpr long CounterMinuteIndex(int k, int slot) { return long(kMinuteSlots) * (k - 1) + slot; }

// Day series: 3 day slots of 144 ten-minute samples (00:00..23:50).
inline constexpr int kDaySlots = 3;
inline constexpr int kSamplesPerDay = 144;
inline constexpr long kDayPowerSeries = 100;        // 0.1 kW; linear 99 is read as the first sample's neighbour
inline constexpr long kDayIrradiationSeries = 533;  // W/m2; linear 532 and 965 are read as neighbours
constexpr long DayPowerIndex(int slot, int sample) { return kDayPowerSeries + long(kSamplesPerDay) * slot + sample; }
constexpr long DayIrradiationIndex(int slot, int sample) {
  return kDayIrradiationSeries + long(kSamplesPerDay) * slot + sample;
}

// DailyEnergyTable: 366 days, 0.1 kWh, entry i = day i + 1 of a 366-day year.
inline constexpr long kDailyEnergyTable = 967;
inline constexpr int kDailyEntries = 366;
// MonthlyEnergyTable: kWh per month without the running day, entry 12n a January.
inline constexpr long kMonthlyEnergyTable = 1333;
inline constexpr int kMonthlyEntries = 253;
// The recording start's year (block 5 word 36) is year slot 2 of the monthly table.
inline constexpr int kRecordingStartYearSlot = 2;

// Day-of-year index (0-based) of each month's first day in the 366-day table;
// index 1..12 is the month, 13 the end marker.
inline constexpr std::array<int, 14> kMonthStart{0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

// Block and word of Area16 linear word L.
constexpr int BlockOf16(long index) { return 5 + int(index / 100); }
constexpr int WordOf16(long index) { return int(index % 100); }

}  // namespace PlantLayout
