/*
 * Checks the headers, then reads the pixel rows in batches of up to 64 and expands each pixel from
 * three bytes to four, with a byte shuffle where the CPU has it. ReadBmp24 returns a null picture
 * for data it does not take, which makes LoadBitmap in Canvas.cpp rewind the file and try Qt's
 * reader.
 */
#include "BmpFile.h"

#include <cstdint>
#include <algorithm>
#include <vector>

#include "PageMemory.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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
// Bounds both sides, so negating the height cannot overflow and a batch of rows stays near 6 MB at
// most.
constexpr int kMaxSide = 32768;
constexpr int kRowsPerRead = 64;

std::uint32_t U16(const std::uint8_t* p) { return std::uint32_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift, since p[3] << 24 could overflow a signed int.
std::uint32_t U32(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24; }

// One row of B, G, R bytes as opaque 0xFFRRGGBB pixels.
void RgbRowPlain(const std::uint8_t* in, QRgb* out, int width) {
  for (int x = 0; x < width; ++x, in += 3) out[x] = qRgb(in[2], in[1], in[0]);
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step with one byte shuffle. Each load takes 16 bytes of which
// 12 are the pixels: the loop stops while two pixels are left, so no load
// reaches past the row.
__attribute__((target("ssse3"))) void RgbRowShuffled(const std::uint8_t* in, QRgb* out, int width) {
  // Index -1 writes a zero byte, leaving room for the alpha that the OR sets to 0xFF.
  const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
  int x = 0;
  // A load spans five and a third pixels, so six must remain. Width 9 takes one step and leaves
  // five pixels to RgbRowPlain.
  for (; x + 6 <= width; x += 4, in += 12)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), order), opaque));
  RgbRowPlain(in, out + x, width - x);
}

void RgbRow(const std::uint8_t* in, QRgb* out, int width) {
  // Static, so the CPU is asked once and not for each row.
  static const bool shuffle = __builtin_cpu_supports("ssse3");
  if (shuffle) RgbRowShuffled(in, out, width);
  else RgbRowPlain(in, out, width);
}
#else
void RgbRow(const std::uint8_t* in, QRgb* out, int width) { RgbRowPlain(in, out, width); }
#endif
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
  // Pixels may not begin inside the 54 header bytes already read.
  if (offset < qint64(sizeof head) || !device.seek(offset)) return {};

  // Rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16.
  const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
  QImage image = PrefaultedImage(width, height, QImage::Format_RGB32);
  if (const auto dpm = std::int32_t(U32(head + kXPelsPerMeterAt)); dpm > 0) image.setDotsPerMeterX(dpm);
  if (const auto dpm = std::int32_t(U32(head + kYPelsPerMeterAt)); dpm > 0) image.setDotsPerMeterY(dpm);
  std::vector<std::uint8_t> rows(stride * kRowsPerRead);
  for (int first = 0; first < height; first += kRowsPerRead) {
    const int count = std::min(kRowsPerRead, height - first);
    const qint64 want = qint64(stride) * count;
    // A short read drops the rows already converted, so no half-filled picture gets out.
    if (device.read(reinterpret_cast<char*>(rows.data()), want) != want) return {};
    for (int r = 0; r < count; ++r) {
      const int fileRow = first + r;
      // Bottom-up files store the lowest row first: at height 100, file row 0 lands on y = 99.
      const int y = topDown ? fileRow : height - 1 - fileRow;
      const std::uint8_t* in = rows.data() + stride * std::size_t(r);
      RgbRow(in, reinterpret_cast<QRgb*>(image.scanLine(y)), width);
    }
  }
  return image;
}
