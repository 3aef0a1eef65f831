#include "BmpFile.h"

#include <cstdint>
#include <algorithm>
#include <vector>

#include "PageMemory.h"

namespace {
// File header (14 bytes) and the info header's fixed part (40 bytes).
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderMinSize = 40;
constexpr int kPixelOffsetAt = 10;     // u32 in the file header
constexpr int kInfoSizeAt = 14;        // u32, 40 and more
constexpr int kWidthAt = 18;           // s32
constexpr int kHeightAt = 22;          // s32, negative: rows top-down
constexpr int kPlanesAt = 26;          // u16, 1
constexpr int kBitsAt = 28;            // u16
constexpr int kCompressionAt = 30;     // u32, 0 = uncompressed
constexpr int kXPelsPerMeterAt = 38;   // s32
constexpr int kYPelsPerMeterAt = 42;   // s32
constexpr int kMaxSide = 32768;
constexpr int kRowsPerRead = 64;

std::uint32_t U16(const std::uint8_t* p) { return std::uint32_t(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24; }
}  // namespace

QImage ReadBmp24(QIODevice& device) {
  std::uint8_t head[kFileHeaderSize + kInfoHeaderMinSize];
  if (!device.seek(0) || device.read(reinterpret_cast<char*>(head), sizeof head) != qint64(sizeof head)) return {};
  if (head[0] != 'B' || head[1] != 'M' || U32(head + kInfoSizeAt) < kInfoHeaderMinSize || U16(head + kPlanesAt) != 1 ||
      U16(head + kBitsAt) != 24 || U32(head + kCompressionAt) != 0)
    return {};
  const auto width = std::int32_t(U32(head + kWidthAt));
  const auto rawHeight = std::int32_t(U32(head + kHeightAt));
  if (width <= 0 || width > kMaxSide || rawHeight == 0 || rawHeight < -kMaxSide || rawHeight > kMaxSide) return {};
  const bool topDown = rawHeight < 0;
  const int height = topDown ? -rawHeight : rawHeight;
  const qint64 offset = U32(head + kPixelOffsetAt);
  if (offset < qint64(sizeof head) || !device.seek(offset)) return {};

  const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
  QImage image = PrefaultedImage(width, height, QImage::Format_RGB32);
  if (const auto dpm = std::int32_t(U32(head + kXPelsPerMeterAt)); dpm > 0) image.setDotsPerMeterX(dpm);
  if (const auto dpm = std::int32_t(U32(head + kYPelsPerMeterAt)); dpm > 0) image.setDotsPerMeterY(dpm);
  std::vector<std::uint8_t> rows(stride * kRowsPerRead);
  for (int first = 0; first < height; first += kRowsPerRead) {
    const int count = std::min(kRowsPerRead, height - first);
    const qint64 want = qint64(stride) * count;
    if (device.read(reinterpret_cast<char*>(rows.data()), want) != want) return {};
    for (int r = 0; r < count; ++r) {
      const int fileRow = first + r;
      const int y = topDown ? fileRow : height - 1 - fileRow;
      const std::uint8_t* in = rows.data() + stride * std::size_t(r);
      auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < width; ++x, in += 3) out[x] = qRgb(in[2], in[1], in[0]);
    }
  }
  return image;
}
