/*
 * Draws the energy charts' frame in layers, from the dotted grid to the solid axes and ticks. The
 * order matters: the grid's lowest line lies on the base line, where the black axis then covers
 * it.
 */
#include "EnergyFrame.h"

#include "ChartFrame.h"

namespace {
constexpr int kAxisLeft = 60, kAxisTop = 75;
constexpr int kTickLeft = 55, kTickRight = 65;
constexpr int kTimeTickBottom = 255, kTimeTickTop = 245;
}  // namespace

void DrawEnergyFrame(TCanvas& canvas, int right, std::optional<int> borderTop, std::span<const int> timeTickX) {
  canvas.Pen.Color = clGray;
  canvas.Pen.Style = psDot;
  HorizontalLines(canvas, kAxisLeft, right, kEnergyGridY);
  canvas.Pen.Style = psSolid;
  canvas.Pen.Color = clBlack;
  canvas.Pen.Width = 2;
  Line(canvas, kAxisLeft, kEnergyBaseline, kAxisLeft, kAxisTop);
  Line(canvas, kAxisLeft, kEnergyBaseline, right, kEnergyBaseline);
  canvas.Pen.Width = 1;
  // Drawn after the width returns to 1, so the border is thinner than the axes.
  if (borderTop) Line(canvas, right, kEnergyBaseline, right, *borderTop);
  HorizontalLines(canvas, kTickLeft, kTickRight, kEnergyGridY);
  VerticalLines(canvas, timeTickX, kTimeTickBottom, kTimeTickTop);
}
