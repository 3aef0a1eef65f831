#pragma once
// Drawing steps the energy, balance and yield pages share: straight lines,
// grid lines and ticks, the value labels of an axis, month names and captions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Canvas.h"

// MoveTo (x0, y0), LineTo (x1, y1) with the current pen.
void Line(TCanvas& canvas, int x0, int y0, int x1, int y1);
// A line from left to right at each y (grids, axis ticks).
void HorizontalLines(TCanvas& canvas, int left, int right, std::span<const int> ys);
// A line from (x, from) to (x, to) at each x.
void VerticalLines(TCanvas& canvas, std::span<const int> xs, int from, int to);

// Value labels of an energy or yield axis at x, in the current font: the
// foot label with "   %d", every other one padded (magnitude 10).
void DrawAxisLabels(TCanvas& canvas, int x, std::span<const int> ys, std::span<const std::int32_t> values);
// The eleven values of an axis in ten steps: 0, f, 2 f ... 9 f with
// f = fullScale / 10 (truncated), and fullScale itself at the top.
std::array<std::int32_t, 11> TenthStepLabels(std::uint32_t fullScale);

// "Jan" ... "Dez" in black, height 16, at y and xs[m - 1].
void DrawMonthNames(TCanvas& canvas, int y, std::span<const int, 12> xs);
// A text in black at the given font height.
void DrawCaption(TCanvas& canvas, int x, int y, int height, const std::string& text);

// first, first + step, first + 2 step, ...
template <std::size_t N>
constexpr std::array<int, N> Steps(int first, int step) {
  std::array<int, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = first + int(i) * step;
  return out;
}
