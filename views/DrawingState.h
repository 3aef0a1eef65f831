#pragma once
// Everything the pages draw from besides the image and the view pictures, in
// one struct: the charts' scales and the views' own figures. The names the
// pages use (MinuteScale, CounterPage, DayPowerFullScale, ...) refer to the
// members of the live state, so a page drawn from another image saves and
// restores the whole state at once and no figure can be forgotten.

#include <array>
#include <cstdint>

#include "ChartScales.h"
#include "PlantLayout.h"

// The views' part.
struct ViewFigureSet {
  std::array<std::uint32_t, PlantLayout::kCounters> counterYearEnergy{};  // 0.01 kWh, per counter
  std::uint32_t minuteScale = 1200;  // 0.1 kW, top of the minute course
  std::uint32_t counterBarPeak = 0;  // whole kW or kWh, largest bar
  std::int32_t counterBarScale = 0;  // full scale of the bars' axis
  int counterPage = 0;               // 0 (counters 1..24) or 24 (25..48)
};

extern ViewFigureSet LiveViewFigures;

struct PageDrawingState {
  ChartScaleSet charts;
  ViewFigureSet views;
};

// The live state as it stands, and putting a saved one back.
PageDrawingState CurrentDrawingState();
void RestoreDrawingState(const PageDrawingState& state);
