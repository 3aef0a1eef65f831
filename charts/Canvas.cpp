#include "Canvas.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "BmpFile.h"
#include "CanvasTrace.h"
#include "PageMemory.h"

QRgb ResolveColor(TColor color) {
  switch (color) {
    case clCaptionText: return qRgb(255, 255, 255);
    case clBtnHighlight: return qRgb(255, 255, 255);
    case clGrayText: return qRgb(109, 109, 109);
    case clGradientActiveCaption: return qRgb(185, 209, 234);
    default: break;
  }
  return qRgb(int(color & 0xFF), int(color >> 8 & 0xFF), int(color >> 16 & 0xFF));
}

namespace {
// Builds the record only while a trace is being taken.
template <class Make>
void Record(Make make) {
  if (ActiveTrace) ActiveTrace->ops.push_back(make());
}

QString FaceFor(const std::string& name) {
  if (name == "Arial" || name == "MS Sans Serif") return QStringLiteral("Liberation Sans");
  if (name == "Courier New") return QStringLiteral("Liberation Mono");
  return QString::fromStdString(name);
}

// The Qt font whose ascent + descent is the wanted cell height. A negative
// height is a character height (em size) in pixels.
const QFont& FontFor(const std::string& name, int height) {
  static std::map<std::pair<std::string, int>, QFont> cache;
  const auto key = std::make_pair(name, height);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  QFont font(FaceFor(name));
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  int pixels = std::max(1, std::abs(height));
  if (height > 0) {
    // The largest size whose cell still fits the height, 1 when none does.
    // Each size measured costs a font set-up, so the search starts where the
    // face's cells measured so far point and walks from there: the cell
    // grows with the size, so this finds the size counting down would.
    static std::map<std::string, std::map<int, int>> cells;  // face: size -> cell height
    std::map<int, int>& known = cells[name];
    const auto cell = [&](int size) {
      if (auto it = known.find(size); it != known.end()) return it->second;
      font.setPixelSize(size);
      return known.emplace(size, QFontMetrics(font).height()).first->second;
    };
    int guess = height * 7 / 8;  // the common faces' cell is about 8/7 of their size
    if (!known.empty()) {
      const auto& [size, measured] = *known.rbegin();
      if (measured > 0) guess = int(std::int64_t(height) * size / measured);
    }
    pixels = std::clamp(guess, 1, height);
    if (cell(pixels) <= height) {
      while (pixels < height && cell(pixels + 1) <= height) ++pixels;
    } else {
      while (pixels > 1 && cell(pixels) > height) --pixels;
    }
  }
  font.setPixelSize(pixels);
  return cache.emplace(key, font).first->second;
}
}  // namespace

void TCanvas::Reset() {
  Pen = TPen{};
  Brush = TBrush{};
  Font = TFont{};
  penX_ = penY_ = 0;
}

TCanvas::Pixels TCanvas::PixelsOf() {
  if (bitmap_.isNull()) return {nullptr, 0, 0, 0};
  return {reinterpret_cast<QRgb*>(bitmap_.bits()), bitmap_.bytesPerLine() / qsizetype(sizeof(QRgb)), bitmap_.width(),
          bitmap_.height()};
}

void TCanvas::Pixels::Stamp(int x, int y, QRgb rgb, int penWidth) const {
  if (penWidth <= 1) {
    Plot(x, y, rgb);
    return;
  }
  const int first = -(penWidth - 1) / 2;
  FillRows(x + first, y + first, x + first + penWidth, y + first + penWidth, rgb);
}

void TCanvas::Pixels::FillRows(int left, int top, int right, int bottom, QRgb rgb) const {
  left = std::max(left, 0);
  right = std::min(right, width);
  if (left >= right) return;
  for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) std::fill(Row(y) + left, Row(y) + right, rgb);
}

namespace {
// Liang-Barsky: clips the segment to the box; false when nothing of it is inside.
bool ClipSegment(double& ax, double& ay, double& bx, double& by, double lo_x, double lo_y, double hi_x,
                 double hi_y) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = bx - ax, dy = by - ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - lo_x, hi_x - ax, ay - lo_y, hi_y - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const double nax = ax + t0 * dx, nay = ay + t0 * dy;
  bx = ax + t1 * dx;
  by = ay + t1 * dy;
  ax = nax;
  ay = nay;
  return true;
}
}  // namespace

// Bresenham from (x0, y0) towards (x1, y1), the end point left out. A dotted
// pen of width 1 sets every other pixel; wider pens draw solid. Lines reaching
// far outside the picture are clipped first, so their cost stays bounded.
void TCanvas::DrawLine(const Pixels& pixels, int x0, int y0, int x1, int y1) {
  const QRgb rgb = ResolveColor(Pen.Color);
  const int width = std::max(1, Pen.Width);
  const bool dotted = Pen.Style == psDot && width == 1;
  const int margin = width + 2;
  const int loX = -margin, loY = -margin, hiX = bitmap_.width() + margin, hiY = bitmap_.height() + margin;
  auto outside = [&](int x, int y) { return x < loX || y < loY || x > hiX || y > hiY; };
  bool includeEnd = false;
  if (outside(x0, y0) || outside(x1, y1)) {
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (!ClipSegment(ax, ay, bx, by, loX, loY, hiX, hiY)) return;
    const int nx1 = int(std::lround(bx)), ny1 = int(std::lround(by));
    includeEnd = nx1 != x1 || ny1 != y1;
    x0 = int(std::lround(ax));
    y0 = int(std::lround(ay));
    x1 = nx1;
    y1 = ny1;
  }
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  for (int step = 0; !(x == x1 && y == y1); ++step) {
    if (!dotted || step % 2 == 0) pixels.Stamp(x, y, rgb, width);
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
  if (includeEnd) pixels.Stamp(x, y, rgb, width);
}

void TCanvas::MoveTo(int x, int y) {
  penX_ = x;
  penY_ = y;
  Record([&] { return TraceOp{.op = "moveto", .x = x, .y = y}; });
}

void TCanvas::LineTo(int x, int y) {
  Record([&] { return TraceOp{.op = "lineto", .x = x, .y = y, .fromX = penX_, .fromY = penY_, .pen = Pen}; });
  DrawLine(PixelsOf(), penX_, penY_, x, y);
  penX_ = x;
  penY_ = y;
}

void TCanvas::TextOut(int x, int y, const std::string& utf8) {
  Record([&] { return TraceOp{.op = "text", .x = x, .y = y, .text = utf8, .brush = Brush, .font = Font}; });
  if (bitmap_.isNull() || utf8.empty()) return;

  QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  const QFont& font = FontFor(Font.Name, Font.Height);
  // A fixed-pitch request on a proportional face: leading blanks take the
  // width of a digit, so padded numbers still end in one column.
  if (Font.Pitch == fpFixed && !QFontInfo(font).fixedPitch())
    for (qsizetype i = 0; i < text.size() && text[i] == QChar(' '); ++i) text[i] = QChar(0x2007);
  QPainter painter(&bitmap_);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  if (Brush.Style == bsSolid)
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), std::max(Font.Height, metrics.height())),
                     QColor(ResolveColor(Brush.Color)));
  painter.setPen(QColor(ResolveColor(Font.Color)));
  painter.drawText(x, y + metrics.ascent(), text);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Record([&] { return TraceOp{.op = "rect", .x1 = x1, .y1 = y1, .x2 = x2, .y2 = y2, .pen = Pen, .brush = Brush}; });
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  const Pixels pixels = PixelsOf();
  if (Brush.Style == bsSolid) pixels.FillRows(left + 1, top + 1, right - 1, bottom - 1, ResolveColor(Brush.Color));
  // The outline runs on the rectangle's inner edge, right and bottom exclusive.
  const int r = std::max(left, right - 1), b = std::max(top, bottom - 1);
  DrawLine(pixels, left, top, r, top);
  DrawLine(pixels, r, top, r, b);
  DrawLine(pixels, r, b, left, b);
  DrawLine(pixels, left, b, left, top);
  if (r == left && b == top) pixels.Stamp(left, top, ResolveColor(Pen.Color), std::max(1, Pen.Width));
}

void TCanvas::FillRect(const TRect& rect) {
  Record([&] { return TraceOp{.op = "fillrect", .rect = rect, .brush = Brush}; });
  if (Brush.Style != bsSolid) return;
  PixelsOf().FillRows(rect.Left, rect.Top, rect.Right, rect.Bottom, ResolveColor(Brush.Color));
}

// Scanline fill with an explicit stack: no recursion, clipped to the picture.
void TCanvas::FloodFill(int x, int y, TColor border, TFillStyle style) {
  Record([&] { return TraceOp{.op = "floodfill", .x = x, .y = y, .border = border, .brush = Brush}; });
  const int w = bitmap_.width(), h = bitmap_.height();
  if (Brush.Style != bsSolid || x < 0 || y < 0 || x >= w || y >= h) return;
  const QRgb borderRgb = ResolveColor(border) | 0xFF000000u;
  const QRgb fill = ResolveColor(Brush.Color);
  const Pixels pixels = PixelsOf();
  auto pixel = [&](int px, int py) { return pixels.Row(py)[px] | 0xFF000000u; };
  auto inside = [&](int px, int py) {
    const bool isBorder = pixel(px, py) == borderRgb;
    return style == fsBorder ? !isBorder : isBorder;
  };
  if (!inside(x, y)) return;
  std::vector<bool> done(std::size_t(w) * std::size_t(h), false);
  std::vector<std::pair<int, int>> stack{{x, y}};
  while (!stack.empty()) {
    auto [sx, sy] = stack.back();
    stack.pop_back();
    if (done[std::size_t(sy) * w + sx] || !inside(sx, sy)) continue;
    int left = sx, right = sx;
    while (left > 0 && !done[std::size_t(sy) * w + left - 1] && inside(left - 1, sy)) --left;
    while (right < w - 1 && !done[std::size_t(sy) * w + right + 1] && inside(right + 1, sy)) ++right;
    for (int px = left; px <= right; ++px) done[std::size_t(sy) * w + px] = true;
    std::fill(pixels.Row(sy) + left, pixels.Row(sy) + right + 1, fill);
    for (const int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= h) continue;
      bool open = false;
      for (int px = left; px <= right; ++px) {
        const bool candidate = !done[std::size_t(ny) * w + px] && inside(px, ny);
        if (candidate && !open) stack.emplace_back(px, ny);
        open = candidate;
      }
    }
  }
}

namespace {
// The last decoded bitmap of each file, reused while the file's size and time
// stamp stay the same: pages reload their background every minute, and
// decoding it costs more than drawing the whole page. One lock for all: a
// file wanted by two threads at once is decoded once.
struct DecodedBitmap {
  qint64 size = -1;
  QDateTime modified;
  QImage image;
};

bool LoadBitmap(const QString& path, QImage& out) {
  static std::mutex mutex;
  static std::map<QString, DecodedBitmap> cache;
  const std::lock_guard lock(mutex);
  const QFileInfo info(path);
  QFile file(path);
  if (!info.isFile() || !file.open(QIODevice::ReadOnly)) return false;
  DecodedBitmap& entry = cache[path];
  if (entry.size == info.size() && entry.modified == info.lastModified() && !entry.image.isNull()) {
    out = entry.image;
    return true;
  }
  QImage loaded = ReadBmp24(file);
  if (loaded.isNull() && (!file.seek(0) || !loaded.load(&file, nullptr) || loaded.isNull())) {
    cache.erase(path);
    return false;
  }
  entry = {info.size(), info.lastModified(), loaded.convertToFormat(QImage::Format_RGB32)};
  out = entry.image;
  return true;
}
}  // namespace

void PreloadPicture(const std::string& fileName) {
  QImage decoded;
  LoadBitmap(QString::fromStdString(fileName), decoded);
}

void TPicture::LoadFromFile(const std::string& fileName) {
  const QString path = QString::fromStdString(fileName);
  QImage loaded;
  const bool ok = LoadBitmap(path, loaded);
  Record([&] { return TraceOp{.op = "load", .file = QFileInfo(path).fileName().toStdString(), .ok = ok}; });
  if (!ok) {
    throw EPictureError("Bitmap \"" + fileName + "\" " +
                        (QFile::exists(path) ? "cannot be read as a picture" : "does not exist"));
  }
  // The picture keeps its own memory when it has the size already; otherwise
  // it gets memory with its pages present. Either way drawing on it later
  // neither copies it nor faults in its pages one by one.
  const bool reuse = bitmap_.isDetached() && bitmap_.size() == loaded.size() && bitmap_.format() == loaded.format() &&
                     bitmap_.bytesPerLine() == loaded.bytesPerLine();
  if (!reuse) bitmap_ = PrefaultedImage(loaded.width(), loaded.height(), loaded.format());
  std::memcpy(bitmap_.bits(), loaded.constBits(), std::size_t(loaded.sizeInBytes()));
  bitmap_.setDotsPerMeterX(loaded.dotsPerMeterX());
  bitmap_.setDotsPerMeterY(loaded.dotsPerMeterY());
  canvas_.Reset();
}
