#pragma once
// The drawing surface every view paints on: a picture (a 32-bit QImage) with a
// canvas that keeps a pen position, a pen, a brush and a font, in the manner of
// the classic image-control drawing classes the pages were laid out for.
//
// - Lines are not antialiased, so flood fills find their exact border colour.
// - LineTo leaves out its end point.
// - A positive font height is the text cell height in pixels; TextOut places
//   the cell's top-left corner.
// - Every operation can be recorded into a trace (CanvasTrace.h).

#include <QImage>
#include <cstdint>
#include <stdexcept>
#include <string>

// $00BBGGRR, or a system colour with high byte $FF.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clDarkGreen = 0x00A005;  // red 5, green 160, blue 0: shaded bar faces
// System colours; ResolveColor gives their fixed RGB values.
inline constexpr TColor clCaptionText = 0xFF000009;
inline constexpr TColor clBtnHighlight = 0xFF000014;
inline constexpr TColor clGrayText = 0xFF000011;
inline constexpr TColor clGradientActiveCaption = 0xFF00001B;

// The RGB value a colour is drawn with (system colours of a classic desktop
// scheme, the same in the window and the renderer).
QRgb ResolveColor(TColor color);

enum TPenStyle { psSolid, psDot };
enum TBrushStyle { bsSolid, bsClear };
enum TFontPitch { fpDefault, fpFixed, fpVariable };
enum TFillStyle { fsBorder, fsSurface };

struct TPen {
  TColor Color = clBlack;
  TPenStyle Style = psSolid;
  int Width = 1;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = 13;
  TColor Color = clBlack;
  TFontPitch Pitch = fpDefault;
};

struct TRect {
  int Left, Top, Right, Bottom;
};

// A picture that cannot be loaded.
class EPictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCanvas {
 public:
  explicit TCanvas(QImage& bitmap) : bitmap_(bitmap) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen Pen;
  TBrush Brush;
  TFont Font;

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void TextOut(int x, int y, const std::string& utf8);
  void Rectangle(int x1, int y1, int x2, int y2);
  void FillRect(const TRect& rect);
  void FloodFill(int x, int y, TColor border, TFillStyle style = fsBorder);

  // Back to the state a freshly loaded picture starts with.
  void Reset();
  int PenX() const { return penX_; }
  int PenY() const { return penY_; }

 private:
  // The picture's pixels, taken once per operation: asking the picture for a
  // row on every pixel costs more than setting it.
  struct Pixels {
    QRgb* bits;
    qsizetype stride;  // in pixels
    int width, height;
    QRgb* Row(int y) const { return bits + stride * y; }
    void Plot(int x, int y, QRgb rgb) const {
      if (x >= 0 && y >= 0 && x < width && y < height) Row(y)[x] = rgb;
    }
    void Stamp(int x, int y, QRgb rgb, int penWidth) const;
    void FillRows(int left, int top, int right, int bottom, QRgb rgb) const;  // right, bottom exclusive
  };
  Pixels PixelsOf();
  void DrawLine(const Pixels& pixels, int x0, int y0, int x1, int y1);

  QImage& bitmap_;
  int penX_ = 0;
  int penY_ = 0;
};

class TPicture {
 public:
  explicit TPicture(QImage& bitmap, TCanvas& canvas) : bitmap_(bitmap), canvas_(canvas) {}
  // Replaces the picture by the bitmap file and resets the canvas. A file that
  // cannot be read throws EPictureError and leaves the old picture.
  void LoadFromFile(const std::string& fileName);

 private:
  QImage& bitmap_;
  TCanvas& canvas_;
};

// Decodes a bitmap file into the cache LoadFromFile reads from, so that a
// later load only copies it; a file that cannot be read is left for
// LoadFromFile to report. Callable from any thread.
void PreloadPicture(const std::string& fileName);

// An image control's drawing: the bitmap, its canvas and its picture loader.
class TImage {
 public:
  TImage() : Canvas(Bitmap), Picture(Bitmap, Canvas) {}
  TImage(const TImage&) = delete;
  TImage& operator=(const TImage&) = delete;

  QImage Bitmap;
  TCanvas Canvas;
  TPicture Picture;
};
