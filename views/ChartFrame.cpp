/*
 * Draws the pieces that chart pages have in common directly on the canvas they pass in. The line
 * helpers all go through Line and use whatever pen the caller has set, while month names and
 * captions set the font's colour and height themselves and leave them changed.
 */
#include "ChartFrame.h"

#include "ChartPage.h"
#include "ScratchText.h"

void Line(TCanvas& canvas, int x0, int y0, int x1, int y1) {
  canvas.MoveTo(x0, y0);
  canvas.LineTo(x1, y1);
}

void HorizontalLines(TCanvas& canvas, int left, int right, std::span<const int> ys) {
  for (const int y : ys) Line(canvas, left, y, right, y);
}

void VerticalLines(TCanvas& canvas, std::span<const int> xs, int from, int to) {
  for (const int x : xs) Line(canvas, x, from, x, to);
}

// Stops at the shorter of the two spans, so surplus positions or values are ignored.
void DrawAxisLabels(TCanvas& canvas, int x, std::span<const int> ys, std::span<const std::int32_t> values) {
  for (std::size_t k = 0; k < ys.size() && k < values.size(); ++k)
    canvas.TextOut(x, ys[k], k == 0 ? FormatScratch("   %d", values[k]) : PaddedNumber(values[k], 10));
}

// The top label is set apart because truncation would lose the remainder: 1234 gives steps of 123,
// a ninth label of 1107 and then 1234, not 1230.
std::array<std::int32_t, 11> TenthStepLabels(std::uint32_t fullScale) {
  const std::uint32_t tenth = fullScale / 10;
  std::array<std::int32_t, 11> labels{};
  for (std::uint32_t k = 1; k < 10; ++k) labels[k] = std::int32_t(tenth * k);
  labels[10] = std::int32_t(fullScale);
  return labels;
}

void DrawMonthNames(TCanvas& canvas, int y, std::span<const int, 12> xs) {
  canvas.Font.Color = clBlack;
  canvas.Font.Height = 16;
  for (std::size_t m = 0; m < MonthNames.size(); ++m) canvas.TextOut(xs[m], y, MonthNames[m]);
}

void DrawCaption(TCanvas& canvas, int x, int y, int height, const std::string& text) {
  canvas.Font.Color = clBlack;
  canvas.Font.Height = height;
  canvas.TextOut(x, y, text);
}
