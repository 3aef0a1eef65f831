#pragma once
// The minute course: the power of the ticked counters over the last hour, in
// the twenty three-minute slots of the logger's minute ring.

#include <array>
#include <cstdint>

#include "Canvas.h"

// Colour of counter k's curve and check box: entry (k - 1) mod 16. The window
// paints the boxes' backgrounds from the same table, so the boxes are the legend.
inline constexpr std::array<TColor, 16> CounterColors{
    clLime, clRed,  clBlue,   clYellow,    clGreen, clPurple,
    clSilver, clMoneyGreen, clFuchsia, clSkyBlue, clSilver, clOlive,
    clTeal, clGradientActiveCaption, clAqua, clGrayText};

constexpr TColor CounterColor(int k) { return CounterColors[std::size_t((k - 1) % 16)]; }
// The boxes "16", "32" and "48" are disabled: those counters are never drawn.
constexpr bool CounterBoxEnabled(int k) { return k % 16 != 0; }

// Top of the power axis in 0.1 kW: one significant digit strictly above the
// largest ring sample, at least 10. 1200 until the first drawing.
extern std::uint32_t& MinuteScale;  // in LiveViewFigures

// Sets MinuteScale from all 960 words of the ring (every counter, ticked or not).
void ComputeMinuteScale();
// Shows the configured counters' boxes and draws the whole page on Image11.
void DrawMinuteCourse();
