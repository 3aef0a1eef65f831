#pragma once
// The per-inverter bar views: one horizontal bar per counter for its current
// power (view 10), today's energy (view 11) or this year's energy (view 12),
// 24 counters a page (CounterPage 0 or 24).

#include <cstdint>

// Largest value of the quantity shown over all 48 counters, in whole kW or kWh.
extern std::uint32_t& CounterBarPeak;  // in LiveViewFigures
// Full scale of the value axis in the unit of its labels; 0 before the first drawing.
extern std::int32_t& CounterBarScale;  // in LiveViewFigures

// The next multiple of the leading power of ten strictly above peak; 10 for a
// peak below 10 (57 gives 60, 100 gives 200).
std::int32_t CounterBarScaleAbove(std::uint32_t peak);

// Each draws its whole page on Image8 and shows "weitere Zähler" when more
// than 24 counters are configured.
void DrawCounterPowerBars();
void DrawCounterDayEnergyBars();
void DrawCounterYearEnergyBars();  // builds CounterYearEnergy first
