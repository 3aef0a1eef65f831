#pragma once
// The frame the monthly and yearly energy charts share: a kWh axis at x 60
// from the base line 251 up to 75 with eleven grid lines, and a time axis.

#include <array>
#include <optional>
#include <span>

#include "Canvas.h"

inline constexpr int kEnergyBaseline = 251;
inline constexpr std::array<int, 11> kEnergyGridY{251, 235, 216, 197, 180, 163, 145, 127, 110, 92, 75};

// Dotted gray grid to `right`, both axes in black width 2, a right border up
// to `borderTop` when given, ticks at each grid line and on the time axis at
// `timeTickX`. Leaves the pen black, solid, width 1.
void DrawEnergyFrame(TCanvas& canvas, int right, std::optional<int> borderTop, std::span<const int> timeTickX);
