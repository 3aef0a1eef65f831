#pragma once
// The tables and per-counter words several views read from PlantData, with
// every index checked: no word value can make a view read outside a table.

#include <array>
#include <cstdint>

#include "CounterControls.h"
#include "PlantData.h"

// MonthlyEnergyTable: kWh per month from block 18 word 33 (Area16 linear 1333),
// at most 253 entries; 12 per year slot, entry 12n a January. Entries past the
// table's end (and negative ones) read 0.
inline constexpr int kMonthlyEnergyEntries = 253;
std::uint32_t MonthlyEnergyEntry(long entry);
// Month count (block 2 word 24): 1-based index of the current month.
std::uint32_t MonthCount();

// DailyEnergyTable: 366 days in 0.1 kWh from block 14 word 67 (linear 967);
// entry i is day-of-year i + 1. Outside 0..365 reads 0.
inline constexpr int kDailyEnergyEntries = 366;
std::uint32_t DailyEnergyEntry(long entry);

// Counters configured (block 5 word 37), limited to the 48 the tables hold.
int ConfiguredCounters();

// The same from any image (the global forms read PlantData).
std::uint32_t MonthlyEnergyEntry(const PlantDataImage& image, long entry);
std::uint32_t MonthCount(const PlantDataImage& image);
int ConfiguredCounters(const PlantDataImage& image);

// The monthly table's part of the daily values page's month, year and total
// energy in kWh (the page adds today's energy): entry month count - 1; the
// entries of the current month's year up to it; all entries up to it. A count
// of 0 reads no entry; entries past the table's end add 0.
std::int32_t MonthTableEnergy(const PlantDataImage& image);
std::int32_t YearTableEnergy(const PlantDataImage& image);
std::int32_t TotalTableEnergy(const PlantDataImage& image);

// Per-counter words, k = 1..48 (0 outside): power in 0.1 kW, today's energy in
// 0.01 kWh, as Area32 slots.
extern const std::array<int, kCounters> CounterPowerSlots;
extern const std::array<int, kCounters> CounterDayEnergySlots;
std::uint32_t CounterPower(int k);
std::uint32_t CounterDayEnergy(int k);
std::uint32_t CounterPower(const PlantDataImage& image, int k);
std::uint32_t CounterDayEnergy(const PlantDataImage& image, int k);
// Sum of the 48 counters' power words, 0.1 kW (64-bit: a snapshot's slots may
// hold any 32-bit value).
std::int64_t PlantPower(const PlantDataImage& image);

// Year energy of the 48 counters in 0.01 kWh, built from the word pairs from
// block 20 word 86 (high word first). Rebuilt by each view before use.
extern std::array<std::uint32_t, kCounters> CounterYearEnergy;
void BuildCounterYearEnergy();
// Counter k's year energy (1..48, 0 outside) from the word pairs of an image.
std::uint32_t CounterYearEnergyOf(const PlantDataImage& image, int k);
