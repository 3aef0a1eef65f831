#pragma once
// The snapshot file layout: 5200 bytes, little-endian.
//   0..3999     Area16, 2000 slots of 16 bits (blocks 5..21 and the reserved tail)
//   4000..5199  Area32, 300 slots of 32 bits (blocks 2..4)
// Block 1 and blocks 22..31 are not part of a snapshot.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PlantData.h"

inline constexpr std::size_t kSnapshotSize = 5200;
inline constexpr std::size_t kSnapshotArea16Bytes = 4000;
inline constexpr std::size_t kSnapshotArea32Bytes = 1200;

// The 5200 bytes of a snapshot of `data`.
std::vector<std::uint8_t> SnapshotBytes(const PlantDataImage& data);
// Reads a snapshot's bytes into `data`: up to 4000 bytes into Area16 from slot
// 0, then up to 1200 into Area32. A shorter run fills only what it holds (a
// slot whose bytes are cut short keeps its low bytes from the file and its
// high bytes as they were); bytes past 5200 are not read.
void ApplySnapshot(PlantDataImage& data, const std::uint8_t* bytes, std::size_t size);
