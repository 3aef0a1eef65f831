#pragma once
// The tables and per-counter words several views read, as the pages name
// them: each reads PlantData through the figures of the logger's words.

#include <array>
#include <cstdint>

#include "CounterControls.h"
#include "PlantData.h"
#include "PlantFigures.h"

// MonthlyEnergyTable entry (kWh), month count, DailyEnergyTable entry (0.1 kWh)
// and counters configured, of PlantData.
inline std::uint32_t MonthlyEnergyEntry(long entry) { return MonthlyEnergyEntry(PlantData, entry); }
inline std::uint32_t MonthCount() { return MonthCount(PlantData); }
inline std::uint32_t DailyEnergyEntry(long entry) { return DailyEnergyEntry(PlantData, entry); }
inline int ConfiguredCounters() { return ConfiguredCounters(PlantData); }

// Counter k's power (0.1 kW) and today's energy (0.01 kWh) of PlantData, 0 outside 1..48.
inline std::uint32_t CounterPower(int k) { return CounterPower(PlantData, k); }
inline std::uint32_t CounterDayEnergy(int k) { return CounterDayEnergy(PlantData, k); }

// Year energy of the 48 counters in 0.01 kWh, as the pages keep it: rebuilt
// from PlantData by each view before use.
extern std::array<std::uint32_t, kCounters>& CounterYearEnergy;  // in LiveViewFigures
void BuildCounterYearEnergy();
