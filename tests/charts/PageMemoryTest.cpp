// Page memory: pictures laid out as QImage lays out its own, and blocks given
// back handed out again for the same size only.
#include "PageMemory.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

TEST(PageMemoryTest, PicturesHaveQImagesOwnRowLayout) {
  for (const QImage::Format format :
       {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_Grayscale8}) {
    for (const int width : {1, 2, 3, 5, 13, 792}) {
      SCOPED_TRACE(std::to_string(format) + " width " + std::to_string(width));
      QImage image = PrefaultedImage(width, 3, format);
      const QImage own(width, 3, format);
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.bytesPerLine(), own.bytesPerLine());
      EXPECT_EQ(image.format(), format);
      image.fill(Qt::white);
      QPainter(&image).fillRect(0, 1, width, 1, Qt::black);
      EXPECT_EQ(image.pixelColor(width - 1, 1), QColor(Qt::black));
      EXPECT_EQ(image.pixelColor(width - 1, 2), QColor(Qt::white));
    }
  }
  EXPECT_TRUE(PrefaultedImage(0, 5, QImage::Format_RGB32).isNull());
}

TEST(PageMemoryTest, ABlockGivenBackIsHandedOutAgainForItsSizeOnly) {
  constexpr std::size_t kSize = 3 * 4096 + 8;
  std::uint8_t* first = nullptr;
  {
    PageMemoryBlock block = AllocatePageMemory(kSize);
    first = block.get();
    block[kSize - 1] = 7;  // the whole size can be written
  }
  PageMemoryBlock other = AllocatePageMemory(kSize + 4096);
  EXPECT_NE(other.get(), first);
  PageMemoryBlock again = AllocatePageMemory(kSize);
  EXPECT_EQ(again.get(), first);
  PageMemoryBlock fresh = AllocatePageMemory(kSize);
  EXPECT_NE(fresh.get(), first);
}

}  // namespace
