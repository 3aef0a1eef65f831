#include "PngWriter.h"

#include <libdeflate.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <cstring>
#include <new>

namespace {
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kColourRgb = 2;
constexpr std::uint8_t kColourRgba = 6;
constexpr std::uint8_t kFilterNone = 0;

void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

// Appends one chunk: length, type, data, CRC over type and data.
void AppendChunk(QByteArray& out, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
  const qsizetype start = out.size();
  out.resize(start + 12 + qsizetype(size));
  auto* p = reinterpret_cast<std::uint8_t*>(out.data()) + start;
  Put32(p, std::uint32_t(size));
  std::memcpy(p + 4, type, 4);
  if (size) std::memcpy(p + 8, data, size);
  Put32(p + 8 + size, std::uint32_t(libdeflate_crc32(0, p + 4, 4 + size)));
}

// One row of 0xAARRGGBB pixels as R, G, B bytes.
void RgbRowPlain(const QRgb* in, std::uint8_t* out, int width) {
  for (int x = 0; x < width; ++x, out += 3) {
    const QRgb p = in[x];
    out[0] = std::uint8_t(p >> 16);
    out[1] = std::uint8_t(p >> 8);
    out[2] = std::uint8_t(p);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels at a time with one byte shuffle. Each store writes 16 bytes of
// which 12 are pixels; the other 4 land on the next pixel's place, so the
// loop stops while at least one pixel is left for the plain loop to write.
__attribute__((target("ssse3"))) void RgbRowShuffled(const QRgb* in, std::uint8_t* out, int width) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int x = 0;
  for (; x + 4 < width; x += 4, out += 12)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), order));
  RgbRowPlain(in + x, out, width - x);
}

void RgbRow(const QRgb* in, std::uint8_t* out, int width) {
  static const bool shuffle = __builtin_cpu_supports("ssse3");
  if (shuffle) RgbRowShuffled(in, out, width);
  else RgbRowPlain(in, out, width);
}
#else
void RgbRow(const QRgb* in, std::uint8_t* out, int width) { RgbRowPlain(in, out, width); }
#endif

void RgbaRow(const QRgb* in, std::uint8_t* out, int width) {
  for (int x = 0; x < width; ++x, out += 4) {
    const QRgb p = in[x];
    out[0] = std::uint8_t(p >> 16);
    out[1] = std::uint8_t(p >> 8);
    out[2] = std::uint8_t(p);
    out[3] = std::uint8_t(p >> 24);
  }
}
}  // namespace

PngWriter::PngWriter(int level) : compressor_(level > 0 ? libdeflate_alloc_compressor(level) : nullptr) {
  if (level > 0 && !compressor_) throw std::bad_alloc();
}

PngWriter::~PngWriter() {
  if (compressor_) libdeflate_free_compressor(compressor_);
}

QByteArray PngWriter::Encode(const QImage& image) {
  if (image.isNull()) return {};
  // Pages are RGB32 and are read as they are; other formats are converted once.
  const bool alpha = image.hasAlphaChannel();
  const QImage::Format wanted = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  const bool direct = image.format() == wanted;
  const QImage converted = direct ? QImage() : image.convertToFormat(wanted);
  const QImage& source = direct ? image : converted;

  const int width = source.width(), height = source.height();
  const std::size_t channels = alpha ? 4 : 3;
  const std::size_t stride = 1 + channels * std::size_t(width);
  const std::size_t rawSize = stride * std::size_t(height);
  // Row y of the file: its filter byte and its pixels as bytes.
  const auto writeRow = [&](std::uint8_t* row, int y) {
    row[0] = kFilterNone;
    const auto* pixels = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    if (alpha) RgbaRow(pixels, row + 1, width);
    else RgbRow(pixels, row + 1, width);
  };

  deflated_.clear();
  if (compressor_) {
    if (rows_.get_deleter().size < rawSize) rows_ = AllocatePageMemory(rawSize);
    std::uint8_t* const raw = rows_.get();
    for (int y = 0; y < height; ++y) writeRow(raw + stride * std::size_t(y), y);
    deflated_.resize(libdeflate_zlib_compress_bound(compressor_, rawSize));
    const std::size_t size = libdeflate_zlib_compress(compressor_, raw, rawSize, deflated_.data(), deflated_.size());
    if (size == 0) throw std::bad_alloc();  // cannot happen with the bound's room
    deflated_.resize(size);
  } else {
    // The rows are converted as the compressor asks for them, one at a time.
    fast_.Compress(
        rawSize, stride, [&](std::uint8_t* dest, std::size_t first, std::size_t) { writeRow(dest, int(first / stride)); },
        deflated_);
  }
  const std::uint8_t* const deflated = deflated_.data();
  const std::size_t deflatedSize = deflated_.size();

  std::uint8_t header[13];
  Put32(header, std::uint32_t(width));
  Put32(header + 4, std::uint32_t(height));
  header[8] = 8;  // bits per channel
  header[9] = alpha ? kColourRgba : kColourRgb;
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering, one filter byte per row
  header[12] = 0;  // no interlace

  QByteArray png;
  png.reserve(qsizetype(sizeof kSignature + 3 * 12 + sizeof header + deflatedSize));
  png.append(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
  AppendChunk(png, "IHDR", header, sizeof header);
  AppendChunk(png, "IDAT", deflated, deflatedSize);
  AppendChunk(png, "IEND", nullptr, 0);
  return png;
}

QByteArray EncodePng(const QImage& image) {
  thread_local PngWriter writer;
  return writer.Encode(image);
}
