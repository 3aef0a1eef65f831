#pragma once
// The image of everything the data logger has sent: reply blocks 1 to 31,
// kept exactly as received. One instance for the whole program, all zero at
// start and never cleared.

#include <array>
#include <cstdint>

inline constexpr int kWordsPerBlock = 100;
inline constexpr int kFirstBlock = 1;
inline constexpr int kLastBlock = 31;

// Area sizes and the first block each area holds.
inline constexpr int kArea32Slots = 300;   // blocks 2..4, zero-extended 16-bit words
inline constexpr int kArea16Slots = 2000;  // blocks 5..21 plus a reserved tail 1700..1999
inline constexpr int kArea16BSlots = 1000; // blocks 22..31
inline constexpr int kArea32FirstBlock = 2;
inline constexpr int kArea16FirstBlock = 5;
inline constexpr int kArea16BFirstBlock = 22;

struct PlantDataImage {
  std::array<std::uint8_t, 4> SyncBytes{};
  std::array<std::uint32_t, kArea32Slots> Area32{};
  std::array<std::uint16_t, kArea16Slots> Area16{};
  std::array<std::uint16_t, kArea16BSlots> Area16B{};

  // Word W of block B as an unsigned value (block 2..4: the 32-bit slot).
  // Block 1 words 0 and 1 are the four sync bytes, big-endian pairs. Anything
  // outside blocks 1..31 / words 0..99 reads 0.
  std::uint32_t Word(int block, int word) const;
  // Stores a word with the width of its area (16-bit areas keep the low 16 bits).
  // Writes outside blocks 1..31 / words 0..99 change nothing.
  void SetWord(int block, int word, std::uint32_t value);

  // Linear word index of Area16 (block 5 + L/100, word L%100) and of Area16B
  // (block 22 + L/100). Out-of-range indexes read 0, so no table walk can
  // leave its area whatever a word says.
  std::uint16_t Linear16(long index) const;
  std::uint16_t Linear16B(long index) const;
  // Area32 slot (block 2 + S/100, word S%100); out of range reads 0.
  std::uint32_t Slot32(long slot) const;

  void Clear() { *this = PlantDataImage{}; }
};

extern PlantDataImage PlantData;
