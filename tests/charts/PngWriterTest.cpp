// The page encoder: what it writes decodes to the very pixels it was given
// (pages, odd sizes, every source format), and its chunks carry right CRCs.
#include "PngWriter.h"

#include <QBuffer>
#include <QImageReader>
#include <random>

#include "TestSupport.h"
#include "ViewTable.h"

namespace {

// Reads the bytes back with Qt's own PNG reader. A failed read is recorded with the reader's
// reason and a null picture comes back, which the size check in ExpectSamePixels then stops at.
QImage Decode(const QByteArray& png) {
  QBuffer buffer;
  buffer.setData(png);
  QImageReader reader(&buffer, "png");
  QImage image = reader.read();
  EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
  return image;
}

// Every pixel as 0xAARRGGBB, compared in ARGB32 so no format difference hides one.
void ExpectSamePixels(const QImage& source, const QImage& decoded) {
  // pixel() below is called with the source's coordinates on both pictures, so the sizes must
  // agree first. A failed ASSERT here leaves only this helper; the calling test goes on.
  ASSERT_EQ(decoded.size(), source.size());
  const QImage a = source.convertToFormat(QImage::Format_ARGB32);
  const QImage b = decoded.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << "pixel " << x << "," << y;
}

// The same seed gives the same picture. What the conversion to `format` loses is lost before the
// encoder sees the picture, so the tests compare with the converted one.
QImage RandomImage(int width, int height, QImage::Format format, unsigned seed) {
  QImage image(width, height, QImage::Format_ARGB32);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, rng());
  return image.convertToFormat(format);
}

// The CRC-32 of PNG chunks, bit by bit (independent of the encoder's).
std::uint32_t Crc32(const char* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    // Without the cast a signed char such as 0x89 would widen to 0xFFFFFF89 and disturb the upper
    // 24 bits too.
    crc ^= std::uint8_t(data[i]);
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
    // goes in only when a 1 is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint32_t Read32(const QByteArray& b, qsizetype at) {
  return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}

class PngWriterTest : public PlantTest {};

TEST_F(PngWriterTest, EveryPageDecodesToItsOwnPixels) {
  FillRandomWords(7);
  for (const ViewEntry& view : AllViews()) {
    SCOPED_TRACE("view " + std::to_string(view.viewId));
    view.draw();
    ASSERT_EQ(view.image->Bitmap.format(), QImage::Format_RGB32);
    ExpectSamePixels(view.image->Bitmap, Decode(EncodePng(view.image->Bitmap)));
  }
}

struct SizeCase {
  int width, height;
};
// QImage pads rows to multiples of four bytes: at width 5 an RGB888 row has 15 bytes of pixels in
// 16. The encoder must leave such padding out.
constexpr SizeCase kSizes[] = {{1, 1}, {1, 7}, {7, 1}, {3, 5}, {5, 3}, {13, 2}, {255, 3}, {2, 257}};

TEST(PngWriterSizes, OddSizesInEveryFormat) {
  const QImage::Format formats[] = {QImage::Format_RGB32,  QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                    QImage::Format_RGB888, QImage::Format_Indexed8, QImage::Format_Grayscale8};
  unsigned seed = 1;
  for (const SizeCase& s : kSizes)
    for (const QImage::Format format : formats) {
      SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " format " + std::to_string(format));
      const QImage source = RandomImage(s.width, s.height, format, seed++);
      const QImage decoded = Decode(EncodePng(source));
      // For Indexed8 QImage answers from the colour table, so this follows the picture's colours
      // and not just its format.
      EXPECT_EQ(decoded.hasAlphaChannel(), source.hasAlphaChannel());
      // A premultiplied source keeps only what premultiplying left of its colours.
      ExpectSamePixels(source, decoded);
    }
}

// Going from 1200 pixels to 36 would show leftovers of the big picture; going back up would show
// state still fitted to the small one.
TEST(PngWriterSizes, AWriterKeepsNoTraceOfItsLastPicture) {
  PngWriter writer;
  const QImage big = RandomImage(40, 30, QImage::Format_RGB32, 3);
  const QImage small = RandomImage(9, 4, QImage::Format_ARGB32, 4);
  writer.Encode(big);
  ExpectSamePixels(small, Decode(writer.Encode(small)));
  ExpectSamePixels(big, Decode(writer.Encode(big)));
}

TEST(PngWriterSizes, ChunksCarryRightCrcsAndEndTheFile) {
  const QByteArray png = EncodePng(RandomImage(31, 9, QImage::Format_RGB32, 5));
  ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
  QStringList types;
  qsizetype at = 8;
  // A chunk is its length, its type, the data and a CRC, so 12 bytes besides the data. Fewer bytes
  // left over end the loop, and the check of `at` against the size reports them.
  while (at + 12 <= png.size()) {
    const std::uint32_t length = Read32(png, at);
    ASSERT_LE(at + 12 + qsizetype(length), png.size());
    types << QString::fromLatin1(png.mid(at + 4, 4));
    // The CRC covers type and data but not the length, so it starts at at + 4 and is stored right
    // behind the data.
    EXPECT_EQ(Read32(png, at + 8 + length), Crc32(png.constData() + at + 4, 4 + length)) << types.last().toStdString();
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (QStringList{"IHDR", "IDAT", "IEND"}));
  // The first chunk starts at 8, after the signature; its length and type take 8 more bytes, so
  // its data starts at 16.
  EXPECT_EQ(Read32(png, 16), 31u);  // width
  EXPECT_EQ(Read32(png, 20), 9u);   // height
}

TEST(PngWriterSizes, ANullPictureGivesNothing) { EXPECT_TRUE(EncodePng(QImage()).isEmpty()); }

}  // namespace
