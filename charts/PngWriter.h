#pragma once
// A PNG encoder for drawn pages: 8-bit RGB (RGBA where the picture has an
// alpha channel), no interlace. Each row is converted and filtered in one pass
// straight from the picture's pixels, as FastDeflate's window asks for it, and
// compressed into one zlib stream: the converted rows never fill a buffer of
// a whole picture.
//
// Filter "none" on every row: on the pages' dithered backgrounds it gives the
// smallest files and costs nothing (the predicting filters make them 5 to 20 %
// larger at the fast compression levels). A palette is not an option either:
// a page has 1500 to 3000 colours.

#include <QByteArray>
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FastDeflate.h"
#include "PageMemory.h"

struct libdeflate_compressor;

class PngWriter final {
 public:
  // level 0: FastDeflate, made for drawn pages; 1 to 12: libdeflate's
  // compression levels (kept for comparison: 1 is its fastest).
  explicit PngWriter(int level = 0);
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // The PNG file of the picture; empty for a null picture.
  QByteArray Encode(const QImage& image);

 private:
  libdeflate_compressor* compressor_;
  // Kept between pictures, for libdeflate only: it takes the rows whole. They
  // are written whole, so their memory comes with its pages present.
  PageMemoryBlock rows_{nullptr, {0}};  // filter byte + pixels of every row
  FastDeflate fast_;
  std::vector<std::uint8_t> deflated_;
};

// Encode with a writer of the calling thread (FastDeflate, buffers reused).
QByteArray EncodePng(const QImage& image);
