/*
 * Draws one bar in three passes: a yellow wire frame, flood fills bounded by that yellow, then
 * lime and dark green lines over the same edges to cover it. Bar3DLayout turns the value into a
 * height and a label point, and DrawBar3D builds the seven corners from the height. The fills need
 * the closed frame first, and the recolouring has to wait for them.
 */
#include "Bar3D.h"

#include "ChartScales.h"
#include "ScratchText.h"

Bar3DGeometry Bar3DLayout(int x, std::int64_t value, Bar3DVariant variant) {
  switch (variant) {
    case Bar3DVariant::MonthlyEnergy:
      // A value equal to the full scale gives 177 pixels, half of it 88. The full scale must not
      // be zero.
      return {251, int(std::uint32_t(value) * 177u / MonthEnergyFullScale), x - 5, 274};
    case Bar3DVariant::YearlyEnergy:
      return {251, int(std::uint32_t(value) * 176u / YearEnergyFullScale), x - 10, 274};
    case Bar3DVariant::MonthlyYield:
      // Fixed scale, 165 to 214 pixels: 100 gives 21400 / 165 = 129.
      return {282, std::int32_t(std::int64_t(std::int32_t(value)) * 214 / 165), x - 10, 305};
    case Bar3DVariant::YearlyYield:
      return {282, std::int32_t(std::int64_t(std::int32_t(value)) * 214 / 1200), x - 10, 301};
  }
  return {0, 0, x, 0};
}

void DrawBar3D(TCanvas& canvas, int x, std::int64_t value, Bar3DVariant variant) {
  const Bar3DGeometry g = Bar3DLayout(x, value, variant);
  const int b = g.baseline, h = g.height;
  const int p0x = x, p0y = b, p1x = x + 23, p1y = b, p2x = x + 23, p2y = b - h, p3x = x, p3y = b - h;
  const int p4x = x + 5, p4y = b - h - 5, p5x = x + 28, p5y = b - h - 5, p6x = x + 28, p6y = b - 5;

  canvas.Pen.Color = clYellow;
  canvas.MoveTo(p0x, p0y);
  for (const auto& [px, py] : {std::pair{p1x, p1y}, {p2x, p2y}, {p3x, p3y}, {p0x, p0y}, {p3x, p3y}, {p4x, p4y},
                               {p5x, p5y}, {p2x, p2y}, {p5x, p5y}, {p6x, p6y}, {p1x, p1y}})
    canvas.LineTo(px, py);

  // Giving the brush a colour makes it solid again, as the classic canvas
  // does: pages leave it clear for their texts, and a clear brush fills nothing.
  canvas.Brush.Style = bsSolid;
  canvas.Brush.Color = clLime;
  // Each seed sits just inside its face. At height 1 this one and the side's fall on a yellow edge
  // and fill nothing.
  canvas.FloodFill(x + 3, b - 1, clYellow, fsBorder);
  canvas.Brush.Color = clDarkGreen;
  canvas.FloodFill(x + 3, b - h - 1, clYellow, fsBorder);
  canvas.FloodFill(x + 24, b - 2, clYellow, fsBorder);

  canvas.Pen.Color = clLime;
  canvas.MoveTo(p0x, p0y);
  canvas.LineTo(p1x, p1y);
  canvas.LineTo(p2x, p2y);
  canvas.LineTo(p3x, p3y);
  canvas.LineTo(p0x, p0y);
  // Only here the front's left edge stays lime; the other variants redraw it in dark green.
  if (variant == Bar3DVariant::YearlyEnergy) {
    canvas.LineTo(p3x, p3y);
    canvas.LineTo(p0x, p0y);
    canvas.Pen.Color = clDarkGreen;
    canvas.MoveTo(p3x, p3y);
  } else {
    canvas.Pen.Color = clDarkGreen;
    canvas.LineTo(p3x, p3y);
  }
  for (const auto& [px, py] : {std::pair{p4x, p4y}, {p5x, p5y}, {p2x, p2y}, {p5x, p5y}, {p6x, p6y}, {p1x, p1y}})
    canvas.LineTo(px, py);

  canvas.Font.Color = clBlack;
  // A clear brush keeps TextOut from painting a box behind the label, and it is still clear on
  // return.
  canvas.Brush.Style = bsClear;
  canvas.TextOut(g.labelX, g.labelY, FormatScratch("   %d", int(value)));
  canvas.Font.Color = clBlack;
}
