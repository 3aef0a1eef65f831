#pragma once
// The daily values page: power and energy of the plant, money and
// environmental figures, irradiation and module temperature, the list of
// counters with their power and energies, and the status line.

#include <cstdint>

// Sum of the 48 counters' power words, 0.1 kW (64-bit: a snapshot's slots
// may hold any 32-bit value).
std::int64_t PlantPower();
// Energy in kWh of the current month, the current year and all time: entries
// of the monthly table up to the month count (block 2 word 24), plus today's
// whole kWh. A count of 0 reads no entry; entries past the table's end add 0.
std::int32_t MonthEnergy();
std::int32_t YearEnergy();
std::int32_t TotalEnergy();

// Draws the whole page on Image6; builds CounterYearEnergy on the way.
void DrawDailyValues();
