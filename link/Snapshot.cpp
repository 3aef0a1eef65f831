/*
 * Converts between the image and a byte run by shifting, so the file's byte order does not depend
 * on the host's. Writing and reading must keep the same order, Area16 before Area32.
 */
#include "Snapshot.h"

#include <algorithm>

std::vector<std::uint8_t> SnapshotBytes(const PlantDataImage& data) {
  std::vector<std::uint8_t> out;
  out.reserve(kSnapshotSize);
  for (const std::uint16_t v : data.Area16) {
    // Low byte first: 0x1234 is stored as 34 12.
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
  }
  for (const std::uint32_t v : data.Area32)
    for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(v >> shift));
  return out;
}

void ApplySnapshot(PlantDataImage& data, const std::uint8_t* bytes, std::size_t size) {
  const std::size_t n16 = std::min(size, kSnapshotArea16Bytes);
  for (std::size_t i = 0; i < n16; ++i) {
    std::uint16_t& slot = data.Area16[i / 2];
    const int shift = int(i % 2) * 8;
    // Replaces one byte and keeps the other: byte 5 goes to slot 2, shifted by 8. With size 3,
    // slot 1 gets a new low byte only.
    slot = std::uint16_t((slot & ~(0xFFu << shift)) | unsigned(bytes[i]) << shift);
  }
  if (size <= kSnapshotArea16Bytes) return;
  const std::size_t n32 = std::min(size - kSnapshotArea16Bytes, kSnapshotArea32Bytes);
  for (std::size_t i = 0; i < n32; ++i) {
    std::uint32_t& slot = data.Area32[i / 4];
    const int shift = int(i % 4) * 8;
    slot = (slot & ~(0xFFu << shift)) | std::uint32_t(bytes[kSnapshotArea16Bytes + i]) << shift;
  }
}
