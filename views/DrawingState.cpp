/*
 * Holds the views' live figures and copies them, together with the chart scales, out and back as
 * one value.
 */
#include "DrawingState.h"

#include "CounterControls.h"
#include "PlantTables.h"
#include "Unit11.h"
#include "Unit8.h"

ViewFigureSet LiveViewFigures;

// These names are bound to members for good; restoring assigns into the same object, so they stay
// valid.
std::array<std::uint32_t, kCounters>& CounterYearEnergy = LiveViewFigures.counterYearEnergy;
std::uint32_t& MinuteScale = LiveViewFigures.minuteScale;
std::uint32_t& CounterBarPeak = LiveViewFigures.counterBarPeak;
std::int32_t& CounterBarScale = LiveViewFigures.counterBarScale;
int& CounterPage = LiveViewFigures.counterPage;

PageDrawingState CurrentDrawingState() { return {LiveChartScales, LiveViewFigures}; }

void RestoreDrawingState(const PageDrawingState& state) {
  LiveChartScales = state.charts;
  LiveViewFigures = state.views;
}
