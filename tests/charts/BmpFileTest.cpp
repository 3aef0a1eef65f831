// The background reader: 24-bit BMPs read to the very pixels Qt's reader
// gives, in both row orders and with row padding; anything else or anything
// cut short is left alone (a null picture), never read past its end.
#include "BmpFile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <random>

namespace {

QByteArray BmpOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "BMP"));
  return bytes;
}

QImage Read(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return ReadBmp24(buffer);
}

// Brought to RGB32 because QImage's comparison also takes the format into account, and the test is
// about pixels.
QImage QtRead(const QByteArray& bytes) { return QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32); }

// The same seed gives the same pixels on each run. The top byte is set to 0xFF, the opaque form of
// an RGB32 pixel.
QImage RandomImage(int width, int height, unsigned seed) {
  QImage image(width, height, QImage::Format_RGB32);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, rng() | 0xFF000000u);
  return image;
}

// Writes little-endian, as BMP headers are stored, lowest byte first. The cast to unsigned keeps
// the shifts well defined for negative values: -67 becomes BD FF FF FF.
void Put32(QByteArray& b, int at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(std::uint32_t(v) >> (8 * i));
}

TEST(BmpFileTest, BackgroundsReadAsQtReadsThem) {
  for (const char* name : {"b1.bmp", "b6.bmp"}) {
    SCOPED_TRACE(name);
    QFile file(QString(QUORVAN_ASSET_DIR) + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QImage ours = Read(bytes), qt = QtRead(bytes);
    ASSERT_FALSE(ours.isNull());
    EXPECT_EQ(ours.format(), QImage::Format_RGB32);
    EXPECT_EQ(ours, qt);
    EXPECT_EQ(ours.dotsPerMeterX(), qt.dotsPerMeterX());
  }
}

TEST(BmpFileTest, PaddedRowsAndBothRowOrders) {
  unsigned seed = 1;
  for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(5, 7), QSize(130, 67)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    const QImage source = RandomImage(size.width(), size.height(), seed++);
    const QByteArray bottomUp = BmpOf(source);
    EXPECT_EQ(Read(bottomUp), source);

    // The same rows stored top-down: negative height, rows reversed.
    QByteArray topDown = bottomUp;
    // Bytes 10 and 11 are the low half of the pixel data's offset, enough for the short header of
    // these small files.
    const int offset = int(std::uint8_t(bottomUp[10]) | std::uint8_t(bottomUp[11]) << 8);
    // BMP rows are padded to a multiple of four bytes: width 3 has 9 bytes and takes 12, width 5
    // has 15 and takes 16.
    const int stride = (size.width() * 3 + 3) & ~3;
    for (int r = 0; r < size.height(); ++r)
      topDown.replace(offset + r * stride, stride, bottomUp.mid(offset + (size.height() - 1 - r) * stride, stride));
    // The rows above were taken from the untouched bottomUp, since reversing in place would
    // overwrite rows still needed. Byte 22 holds the height, and its minus sign marks the top row
    // as stored first.
    Put32(topDown, 22, -size.height());
    EXPECT_EQ(Read(topDown), source);
  }
}

TEST(BmpFileTest, OtherOrDamagedFilesAreLeftAlone) {
  const QByteArray good = BmpOf(RandomImage(9, 4, 7));
  struct Case {
    const char* what;
    int at;          // byte changed, or -1 to cut the file at `value`
    std::int32_t value;
  };
  // The offsets are header fields: 10 pixel data offset, 18 width, 22 height, 28 bits per pixel,
  // 30 compression. The 9 x 4 picture has rows of 28 bytes, so its pixels alone take 112 and a
  // file cut at 100 cannot hold them.
  const Case cases[] = {
      {"not BM", 0, 'X'},          {"8 bits", 28, 8},           {"run lengths", 30, 1},
      {"no width", 18, 0},         {"huge width", 18, 1 << 20}, {"no height", 22, 0},
      {"offset in header", 10, 20}, {"offset past end", 10, 1 << 20}, {"cut in the pixels", -1, 100},
      {"cut in the header", -1, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so exactly one thing is wrong. Bytes 0 and 28 are
    // changed singly; four bytes written at 0 would also overwrite the 'M' and part of the file
    // size.
    QByteArray bad = good;
    if (c.at < 0) bad.truncate(c.value);
    else if (c.at == 0) bad[0] = char(c.value);
    else if (c.at == 28) bad[28] = char(c.value);
    else Put32(bad, c.at, c.value);
    EXPECT_TRUE(Read(bad).isNull());
  }
  EXPECT_TRUE(Read(QByteArray()).isNull());
}

}  // namespace
