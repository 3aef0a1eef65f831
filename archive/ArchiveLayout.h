#pragma once
// Where the logger keeps the tables the archive reads and rebuilds: linear
// words of Area16 (block 5 + L / 100, word L % 100) and Area16B (from block 22).

#include <array>

namespace ArchiveLayout {
// Day-of-year index of each month's first day in the logger's 366-day tables.
inline constexpr std::array<int, 14> kMonthStart{0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
inline constexpr long kDayPowerSeries = 100;        // 3 day slots x 144 samples, 0.1 kW
inline constexpr long kDayIrradiationSeries = 533;  // 3 x 144, W/m2
inline constexpr int kSamplesPerDay = 144;
inline constexpr long kDailyEnergyTable = 967;      // 366 days, 0.1 kWh
inline constexpr long kMonthlyEnergyTable = 1333;   // kWh per month, entry 12n a January
inline constexpr long kMonthlyEntries = 253;
inline constexpr int kMinuteSlots = 20;             // Area16B 20 (k - 1) + s, 0.1 kW

// Block and word of Area16 linear word L.
constexpr int BlockOf16(long index) { return 5 + int(index / 100); }
constexpr int WordOf16(long index) { return int(index % 100); }
// The first monthly-table entry archived: the recording start (block 5 word
// 35 is its month), or the first entry of year slot 2 without one.
constexpr long FirstArchivedMonth(unsigned startMonth) {
  return startMonth >= 1 && startMonth <= 12 ? 24 + long(startMonth) - 1 : 24;
}
}  // namespace ArchiveLayout
