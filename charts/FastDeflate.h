#pragma once
// A zlib stream writer made for drawn pages, where nearly everything repeats
// the row above or an earlier run: one hash probe and the row above are the
// only match candidates, greedily taken, and each block gets Huffman codes of
// its own. It is several times faster than the general compressors' fastest
// level on such pictures, at a slightly larger size; any input gives a valid
// stream.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class FastDeflate final {
 public:
  // Appends the zlib stream of `size` bytes at `data` to `out`. `rowBytes`
  // is the distance at which the data tends to repeat (a picture row with
  // its filter byte); 0 for none.
  void Compress(const std::uint8_t* data, std::size_t size, std::size_t rowBytes, std::vector<std::uint8_t>& out);

  // The same for `size` bytes that fill(dest, first, count) writes to dest
  // when asked: bytes first .. first + count - 1, in order, one row at a time
  // (the rest at the end), or in larger pieces when rowBytes is 0. Only a
  // window of them is kept, so a picture's rows can be converted as they are
  // compressed, in memory that stays in the cache.
  using Fill = std::function<void(std::uint8_t* dest, std::size_t first, std::size_t count)>;
  void Compress(std::size_t size, std::size_t rowBytes, const Fill& fill, std::vector<std::uint8_t>& out);

  struct Symbol {
    std::uint16_t lengthOrLiteral;  // a literal byte, or a match length 3..258
    std::uint16_t distance;         // 0 for a literal
  };

 private:
  std::vector<std::uint32_t> table_;  // the last position of each 4-byte hash
  std::vector<Symbol> symbols_;       // the block being collected
  std::vector<std::uint8_t> window_;  // the bytes around the position
};

// Code lengths of at most maxBits (1 to 15) for the n symbols' frequencies, 0
// for a symbol that never occurs. Two or more symbols occurring make a
// complete code; a single one gets length 1.
void DeflateCodeLengths(const std::uint32_t* freq, int n, int maxBits, std::uint8_t* lengths);
