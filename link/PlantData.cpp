/*
 * Maps block and word numbers onto separate arrays: the sync bytes for block 1, then Area32,
 * Area16 and Area16B over consecutive block ranges. Word and SetWord share this mapping and must
 * change together; outside Area32 a stored value is cut to 16 bits. The other readers index an
 * array directly. Reads out of range give 0, and such writes are dropped.
 */
#include "PlantData.h"

PlantDataImage PlantData;

namespace {
// Without this test, word 100 of a block would land on word 0 of the next one.
bool ValidWord(int word) { return word >= 0 && word < kWordsPerBlock; }
}  // namespace

std::uint32_t PlantDataImage::Word(int block, int word) const {
  if (!ValidWord(word)) return 0;
  if (block == 1) {
    if (word > 1) return 0;
    // Word 0 is sync bytes 0 and 1, word 1 is bytes 2 and 3, high byte first: 0x12 and 0x34 give
    // 0x1234.
    return std::uint32_t(SyncBytes[2 * word]) << 8 | SyncBytes[2 * word + 1];
  }
  // Indexes count from the area's own first block: word 5 of its second block is at kWordsPerBlock
  // + 5.
  if (block >= kArea32FirstBlock && block < kArea16FirstBlock)
    return Area32[(block - kArea32FirstBlock) * kWordsPerBlock + word];
  if (block >= kArea16FirstBlock && block < kArea16BFirstBlock)
    return Area16[(block - kArea16FirstBlock) * kWordsPerBlock + word];
  if (block >= kArea16BFirstBlock && block <= kLastBlock)
    return Area16B[(block - kArea16BFirstBlock) * kWordsPerBlock + word];
  return 0;
}

void PlantDataImage::SetWord(int block, int word, std::uint32_t value) {
  if (!ValidWord(word)) return;
  if (block == 1) {
    if (word > 1) return;
    SyncBytes[2 * word] = std::uint8_t(value >> 8);
    SyncBytes[2 * word + 1] = std::uint8_t(value);
  } else if (block >= kArea32FirstBlock && block < kArea16FirstBlock) {
    Area32[(block - kArea32FirstBlock) * kWordsPerBlock + word] = value;
  } else if (block >= kArea16FirstBlock && block < kArea16BFirstBlock) {
    Area16[(block - kArea16FirstBlock) * kWordsPerBlock + word] = std::uint16_t(value);
  } else if (block >= kArea16BFirstBlock && block <= kLastBlock) {
    Area16B[(block - kArea16BFirstBlock) * kWordsPerBlock + word] = std::uint16_t(value);
  }
}

std::uint16_t PlantDataImage::Linear16(long index) const {
  // The index is signed and tested at both ends, so a negative one gives 0 instead of wrapping to
  // a huge position in the cast.
  return index >= 0 && index < kArea16Slots ? Area16[std::size_t(index)] : 0;
}

std::uint16_t PlantDataImage::Linear16B(long index) const {
  return index >= 0 && index < kArea16BSlots ? Area16B[std::size_t(index)] : 0;
}

std::uint32_t PlantDataImage::Slot32(long slot) const {
  return slot >= 0 && slot < kArea32Slots ? Area32[std::size_t(slot)] : 0;
}
