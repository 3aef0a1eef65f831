#pragma once
// The pseudo-three-dimensional bar of the energy and yield charts: a front
// face 23 px wide with a top and a side face receding 5 px right and 5 up.

#include <cstdint>

#include "Canvas.h"

enum class Bar3DVariant { MonthlyEnergy, YearlyEnergy, MonthlyYield, YearlyYield };

// x is the left edge of the front face; value is in the chart's unit (kWh or
// kWh/kWp). Uses the chart scales for the energy variants.
void DrawBar3D(TCanvas& canvas, int x, std::int64_t value, Bar3DVariant variant);

struct Bar3DGeometry {
  int baseline;
  int height;
  int labelX;
  int labelY;
};
// Baseline, height in pixels and label point of a bar.
Bar3DGeometry Bar3DLayout(int x, std::int64_t value, Bar3DVariant variant);
