#pragma once
// A PNG encoder for drawn pages: 8-bit RGB (RGBA where the picture has an
// alpha channel), no interlace. Each row is converted and filtered in one pass
// straight from the picture's pixels into a buffer that is kept between
// pictures, then compressed as one zlib stream.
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

struct libdeflate_compressor;

class PngWriter final {
 public:
  // level: libdeflate's compression level, 1 (fastest) to 12.
  explicit PngWriter(int level = 1);
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // The PNG file of the picture; empty for a null picture.
  QByteArray Encode(const QImage& image);

 private:
  // Memory kept between pictures and never cleared: every byte used is written.
  struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::uint8_t* Room(std::size_t size);
  };

  libdeflate_compressor* compressor_;
  Buffer rows_;      // filter byte + pixels of every row
  Buffer deflated_;  // the zlib stream
};

// Encode with a writer of the calling thread (fastest level, buffers reused).
QByteArray EncodePng(const QImage& image);
