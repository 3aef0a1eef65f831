#pragma once
// The current year of the monthly energy table: the year slot the month count
// (block 2 word 24) points into and its twelve months, as the monthly energy
// chart and the plant yield show them.

#include <array>
#include <cstdint>

// (month count - 1) / 12; a month count of 0 (no block 2 yet) is taken as 1.
std::uint32_t CurrentYearSlot();

// kWh of months 1..12 (index m - 1) of the current year slot. The logger's
// month (block 2 word 14) includes today's energy as TodayEnergy() / 100.
// Months past the table's end read 0.
std::array<std::int32_t, 12> CurrentYearMonthEnergy();
