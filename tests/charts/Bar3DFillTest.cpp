// The 3-D bar fills its faces even on a page whose brush was left clear for
// the texts, as every chart page leaves it.
#include "Bar3D.h"
#include "ChartPage.h"
#include "ChartScales.h"
#include "TestSupport.h"
#include "ViewImages.h"

class Bar3DFill : public PlantTest {};

TEST_F(Bar3DFill, FacesAreFilledAfterAClearBrush) {
  ChartPageSetup(Image12, kBitmapCharts);
  ASSERT_EQ(Image12.Canvas.Brush.Style, bsClear);
  MonthEnergyFullScale = 2000;
  const int x = 87, b = 251, h = 88;  // 1000 kWh of 2000
  const CanvasTrace trace = TraceOf([&] { DrawBar3D(Image12.Canvas, x, 1000, Bar3DVariant::MonthlyEnergy); });

  EXPECT_EQ(PixelRgb(Image12, x + 3, b - 1), Rgb(clLime));       // front face
  EXPECT_EQ(PixelRgb(Image12, x + 12, b - h / 2), Rgb(clLime));
  EXPECT_EQ(PixelRgb(Image12, x + 12, b - h - 2), Rgb(clDarkGreen));  // top face
  EXPECT_EQ(PixelRgb(Image12, x + 26, b - h / 2), Rgb(clDarkGreen));  // side face
  // The value label is drawn without a background again.
  const TraceOp* label = TextAt(trace, x - 5, 274);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, "   1000");
  EXPECT_EQ(label->brush.Style, bsClear);
}
