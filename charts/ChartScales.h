#pragma once
// Axis tops of the charts, derived from the plant's rated power once a minute
// and after a snapshot is opened.

#include <cstdint>

extern std::uint32_t DayPowerFullScale;     // W, day curve
extern std::uint32_t MonthEnergyFullScale;  // kWh, monthly energy
extern std::uint32_t YearEnergyFullScale;   // kWh, yearly energy
extern std::uint32_t DayEnergyFullScale;    // kWh, yearly energy balance
extern float RatedPowerScale;               // 100 x rated power in kWp; never 0
extern std::int32_t RecordingStartYear;     // calendar year of the first yearly bar

// The values before the first derivation.
void ResetChartScales();
// Derives all six from block 5 word 38 (rated power, 0.1 kWp) and word 36.
void DeriveChartScales();
