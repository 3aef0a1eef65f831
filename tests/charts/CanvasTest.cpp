// The drawing surface: exact lines, fills bounded by their border colour,
// text cells, and picture loading.
#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "Canvas.h"
#include "ChartPage.h"
#include "TestSupport.h"

namespace {

// Gives each test a white picture of 40 x 30 pixels. The bitmap is assigned directly instead of
// being loaded, so the canvas is reset by hand; several tests count on the black, one pixel wide
// pen it then has.
class CanvasTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    image.Bitmap = QImage(40, 30, QImage::Format_RGB32);
    image.Bitmap.fill(Qt::white);
    image.Canvas.Reset();
  }
  std::uint32_t At(int x, int y) const { return PixelRgb(image, x, y); }
  TImage image;
};

constexpr std::uint32_t kWhite = 0xFFFFFF;

TEST_F(CanvasTest, LineToLeavesOutItsEndPointAndMovesThePen) {
  image.Canvas.MoveTo(2, 5);
  image.Canvas.LineTo(10, 5);
  EXPECT_EQ(At(2, 5), 0u);
  EXPECT_EQ(At(9, 5), 0u);
  EXPECT_EQ(At(10, 5), kWhite);
  EXPECT_EQ(image.Canvas.PenX(), 10);
  image.Canvas.LineTo(10, 9);  // continues from the end point, which it now draws
  EXPECT_EQ(At(10, 5), 0u);
  EXPECT_EQ(At(10, 9), kWhite);
}

TEST_F(CanvasTest, DottedPenSkipsPixelsAndWidePenDrawsSolid) {
  image.Canvas.Pen.Style = psDot;
  image.Canvas.MoveTo(0, 2);
  image.Canvas.LineTo(20, 2);
  EXPECT_EQ(At(0, 2), 0u);
  EXPECT_EQ(At(1, 2), kWhite);
  // The style is still psDot here and only the width changes, so the unbroken line below shows
  // that dots apply to the thin pen alone.
  image.Canvas.Pen.Width = 2;
  image.Canvas.MoveTo(0, 10);
  image.Canvas.LineTo(20, 10);
  for (int x = 0; x < 20; ++x) ASSERT_EQ(At(x, 10), 0u) << x;
  EXPECT_EQ(At(5, 11), 0u);  // two pixels thick
}

// Stepping through the second line pixel by pixel would take 600 million steps. The ends have to
// be cut to the picture first, and the part inside must still reach its edges, as the pixels at
// row 0 and column 39 show.
TEST_F(CanvasTest, LinesFarOutsideThePictureAreClippedNotWalked) {
  image.Canvas.MoveTo(5, 20);
  image.Canvas.LineTo(5, -200000000);  // a power sample far above the axis
  EXPECT_EQ(At(5, 0), 0u);
  image.Canvas.MoveTo(-300000000, 3);
  image.Canvas.LineTo(300000000, 3);
  EXPECT_EQ(At(39, 3), 0u);
}

TEST_F(CanvasTest, FloodFillStopsAtTheBorderColourAndAtThePictureEdge) {
  TCanvas& c = image.Canvas;
  c.Pen.Color = clYellow;
  c.MoveTo(5, 5);
  c.LineTo(15, 5);
  c.LineTo(15, 15);
  c.LineTo(5, 15);
  c.LineTo(5, 5);
  c.Brush.Color = clLime;
  // With fsBorder the fill spreads over whatever colour it meets until it reaches yellow. The box
  // must therefore be closed, and (6, 14) checks that the fill gets into its corner.
  c.FloodFill(10, 10, clYellow, fsBorder);
  EXPECT_EQ(At(10, 10), Rgb(clLime));
  EXPECT_EQ(At(6, 14), Rgb(clLime));
  EXPECT_EQ(At(5, 10), Rgb(clYellow));
  EXPECT_EQ(At(20, 20), kWhite);
  // Outside the box the area runs to the picture's edges and stops there.
  c.Brush.Color = clBlue;
  // The fill starts right of the box and has to go round it to reach (0, 0). The yellow outline
  // keeps it out of the box, so the lime inside stays.
  c.FloodFill(30, 25, clYellow, fsBorder);
  EXPECT_EQ(At(0, 0), Rgb(clBlue));
  EXPECT_EQ(At(39, 29), Rgb(clBlue));
  EXPECT_EQ(At(10, 10), Rgb(clLime));
  // Starting outside the picture or on the border does nothing.
  c.Brush.Color = clRed;
  c.FloodFill(-1, 3, clYellow, fsBorder);
  c.FloodFill(5, 10, clYellow, fsBorder);
  EXPECT_EQ(At(0, 0), Rgb(clBlue));
}

TEST_F(CanvasTest, FloodFillOfAWholeLargePictureNeedsNoRecursion) {
  // Four million pixels: a nested call for each one would exhaust the stack. No pixel is yellow,
  // so the fill must run to all the edges, and the far corner proves that it did.
  image.Bitmap = QImage(2000, 2000, QImage::Format_RGB32);
  image.Bitmap.fill(Qt::white);
  image.Canvas.Brush.Color = clRed;
  image.Canvas.FloodFill(1000, 1000, clYellow, fsBorder);
  EXPECT_EQ(PixelRgb(image, 0, 1999), Rgb(clRed));
}

TEST_F(CanvasTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  TCanvas& c = image.Canvas;
  c.Pen.Color = clBlue;
  c.Brush.Color = clRed;
  // Right and bottom are left out, so the outline's last corner is (9, 7) and (10, 8) stays white.
  c.Rectangle(2, 2, 10, 8);
  EXPECT_EQ(At(2, 2), Rgb(clBlue));
  EXPECT_EQ(At(9, 7), Rgb(clBlue));
  EXPECT_EQ(At(10, 8), kWhite);
  EXPECT_EQ(At(5, 5), Rgb(clRed));
  c.Brush.Style = bsClear;
  c.Rectangle(20, 20, 30, 25);
  EXPECT_EQ(At(25, 22), kWhite);
  c.Brush.Style = bsSolid;
  c.Brush.Color = clLime;
  // The same rule holds without an outline: columns 0 to 4 and rows 26 to 27 are filled.
  c.FillRect({0, 26, 5, 28});
  EXPECT_EQ(At(4, 27), Rgb(clLime));
  EXPECT_EQ(At(5, 27), kWhite);
}

TEST_F(CanvasTest, WidePensAndFillsAreClippedAtEveryEdge) {
  TCanvas& c = image.Canvas;
  c.Pen.Width = 3;  // rows y-1 .. y+1 of a horizontal line
  c.MoveTo(-1, 0);
  c.LineTo(41, 0);
  c.Pen.Color = clBlue;
  c.MoveTo(39, -5);  // columns 38 .. 40 of a vertical one
  c.LineTo(39, 35);
  c.Brush.Color = clRed;
  // Cut to the picture this leaves columns 0 to 2 and rows 20 to 29.
  c.FillRect({-5, 20, 3, 99});
  c.Brush.Color = clLime;
  c.Pen.Width = 1;
  c.Rectangle(-10, 24, 4, 29);  // outline: rows 24 and 28, column 3; fill: rows 25 to 27
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // The conditions stand in the order of drawing, and a later one overrides an earlier one
      // just as the later shape paints over. Pixel (2, 26) is first red, then lime; (38, 0) is
      // first black, then blue. Reordering the drawing calls means reordering these lines too.
      std::uint32_t want = kWhite;
      if (y <= 1) want = 0;
      if (x >= 38) want = Rgb(clBlue);
      if (y >= 20 && x <= 2) want = Rgb(clRed);
      if (y >= 25 && y <= 27 && x <= 2) want = Rgb(clLime);
      if ((y == 24 || y == 28) && x <= 3) want = Rgb(clBlue);
      if (x == 3 && y >= 24 && y <= 28) want = Rgb(clBlue);
      ASSERT_EQ(At(x, y), want) << x << "," << y;
    }
}

TEST_F(CanvasTest, TextCellHeightIsTheFontHeight) {
  image.Bitmap = QImage(200, 60, QImage::Format_RGB32);
  image.Bitmap.fill(Qt::white);
  image.Canvas.Font.Name = "Arial";
  image.Canvas.Font.Height = 24;
  image.Canvas.Brush.Color = clRed;  // a solid brush paints the whole cell
  // The cell starts at row 10 and is 24 high, so it covers rows 10 to 33; rows 9 and 34 must stay
  // white.
  image.Canvas.TextOut(10, 10, "Hg");
  EXPECT_EQ(At(10, 10), Rgb(clRed));
  EXPECT_EQ(PixelRgb(image, 11, 33), Rgb(clRed));
  EXPECT_EQ(PixelRgb(image, 11, 34), kWhite);
  EXPECT_EQ(PixelRgb(image, 11, 9), kWhite);
}

// The font for a cell height is the largest size whose cell fits, whatever
// order the heights are asked for in: the painted cell of ten blanks is as
// wide as ten blanks of that size.
TEST_F(CanvasTest, CellHeightPicksTheLargestFittingSize) {
  // Works out the expected font without the canvas: starts at the wanted height and goes down
  // until the font's full height fits. If nothing fits it ends at size 1. Strategy and hinting are
  // set because they can change the metrics being compared.
  const auto largestFitting = [](const QString& face, int height) {
    QFont font(face);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    int pixels = height;
    for (; pixels > 1; --pixels) {
      font.setPixelSize(pixels);
      if (QFontMetrics(font).height() <= height) break;
    }
    font.setPixelSize(pixels);
    return font;
  };
  std::vector<int> down, up, mixed;
  for (int h = 40; h >= 1; --h) down.push_back(h);
  for (int h = 1; h <= 40; ++h) up.push_back(h);
  // 41 is prime, so the products modulo 41 give each height from 1 to 40 exactly once, in
  // scattered order.
  for (int h = 1; h <= 40; ++h) mixed.push_back(h * 17 % 41);  // 17, 34, 10, ...
  // Each face gets another order, so a size remembered from one height and wrongly used for the
  // next would show. The heights are held by reference, so the three vectors must outlive this
  // table.
  const struct {
    const char* name;
    QString face;
    const std::vector<int>& heights;
  } cases[] = {{"Arial", "Liberation Sans", down}, {"MS Sans Serif", "Liberation Sans", up},
               {"Courier New", "Liberation Mono", mixed}};
  const std::string blanks(10, ' ');
  for (const auto& c : cases)
    for (const int height : c.heights) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(height));
      image.Bitmap = QImage(400, 60, QImage::Format_RGB32);
      image.Bitmap.fill(Qt::white);
      image.Canvas.Font.Name = c.name;
      image.Canvas.Font.Height = height;
      image.Canvas.Brush.Color = clRed;
      image.Canvas.TextOut(0, 0, blanks);
      // Blanks leave no ink, so the top row of the cell is one unbroken run of red from column 0,
      // and its length is the width of the painted text.
      int width = 0;
      while (width < image.Bitmap.width() && At(width, 0) == Rgb(clRed)) ++width;
      EXPECT_EQ(width, QFontMetrics(largestFitting(c.face, height)).horizontalAdvance(QString::fromStdString(blanks)));
    }
}

TEST_F(CanvasTest, MissingBitmapRaisesAndLeavesTheOldPicture) {
  image.Canvas.Pen.Color = clRed;
  image.Canvas.MoveTo(0, 0);
  image.Canvas.LineTo(5, 0);
  CanvasTrace trace;
  {
    // Recording starts after the line was drawn and ends with this block, so the trace holds the
    // failed load and nothing else. The entry names the bare file, without its folder.
    TraceRecording recording(trace);
    EXPECT_THROW(image.Picture.LoadFromFile("/nonexistent/b1.bmp"), EPictureError);
  }
  EXPECT_EQ(image.Bitmap.width(), 40);
  EXPECT_EQ(At(0, 0), Rgb(clRed));
  ASSERT_EQ(trace.ops.size(), 1u);
  EXPECT_EQ(CanvasTrace::ToJson(trace.ops[0]), R"({"op":"load","file":"b1.bmp","ok":false})");
}

TEST_F(CanvasTest, LoadingReplacesThePictureAndResetsTheCanvas) {
  image.Canvas.Pen.Color = clRed;
  image.Canvas.Brush.Style = bsClear;
  // Pen and brush were changed beforehand, so the defaults checked below can only come from the
  // load.
  image.Picture.LoadFromFile(ProgramFolder + "b1.bmp");
  EXPECT_EQ(image.Bitmap.size(), QSize(792, 632));
  EXPECT_EQ(image.Canvas.Pen.Color, clBlack);
  EXPECT_EQ(image.Canvas.Brush.Style, bsSolid);
  EXPECT_EQ(image.Canvas.Brush.Color, clWhite);
}

TEST_F(CanvasTest, AChangedOrDamagedBitmapFileIsReadAnew) {
  QTemporaryDir dir;
  const QString path = dir.filePath("b6.bmp");
  QImage red(30, 20, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(path, "BMP"));
  image.Picture.LoadFromFile(path.toStdString());
  EXPECT_EQ(image.Bitmap.size(), QSize(30, 20));
  QImage blue(50, 10, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  // The same path now holds another picture. Its different size shows at once whether an image
  // kept from the first load was handed out again.
  ASSERT_TRUE(blue.save(path, "BMP"));
  image.Picture.LoadFromFile(path.toStdString());
  EXPECT_EQ(image.Bitmap.size(), QSize(50, 10));
  EXPECT_EQ(PixelRgb(image, 0, 0), Rgb(clBlue));
  QFile damaged(path);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("not a picture at all");
  // Closing flushes the text to disk, so the load below meets the damaged content and not a still
  // empty file.
  damaged.close();
  // A failed load must leave the previous picture in place, here the blue one of 50 x 10.
  EXPECT_THROW(image.Picture.LoadFromFile(path.toStdString()), EPictureError);
  EXPECT_EQ(image.Bitmap.size(), QSize(50, 10));
}

TEST(CanvasTraceTest, JsonLinesHaveTheDocumentedShape) {
  TraceOp text;
  text.op = "text";
  text.x = 10;
  text.y = 292;
  text.text = "Mär \"x\"";
  text.font = {"Arial", 14, clBlack, fpFixed};
  text.brush = {clWhite, bsClear};
  EXPECT_EQ(CanvasTrace::ToJson(text),
            R"({"op":"text","x":10,"y":292,"text":"Mär \"x\"","font":{"name":"Arial","height":14,"color":"#000000","fixed":true},"brush":{"color":"#ffffff","style":"clear"}})");
  // An entry carries only what its operation uses: a line has its pen but no font or brush, and a
  // flood fill has its border colour and brush but no pen.
  TraceOp line;
  line.op = "lineto";
  line.x = 56;
  line.y = 48;
  line.pen = {clRed, psDot, 1};
  EXPECT_EQ(CanvasTrace::ToJson(line), R"({"op":"lineto","x":56,"y":48,"pen":{"color":"#ff0000","style":"dot","width":1}})");
  TraceOp fill;
  fill.op = "floodfill";
  fill.x = 90;
  fill.y = 250;
  fill.border = clYellow;
  fill.brush = {clDarkGreen, bsSolid};
  EXPECT_EQ(CanvasTrace::ToJson(fill),
            R"({"op":"floodfill","x":90,"y":250,"border":"#ffff00","brush":{"color":"#05a000","style":"solid"}})");
  // Escapes: quote, backslash, line breaks, tab and other control characters;
  // text outside ASCII stays UTF-8.
  text.text = "a\\b\n\r\t\x01\x1f/°";
  // The expected text is a raw string, so each backslash in it is one in the JSON. The slash is
  // not escaped, and in the input it also ends the hex escape \x1f.
  const std::string json = CanvasTrace::ToJson(text);
  EXPECT_NE(json.find(R"("text":"a\\b\n\r\t\u0001\u001f/°")"), std::string::npos) << json;
}

}  // namespace
