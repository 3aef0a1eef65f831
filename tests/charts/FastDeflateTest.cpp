// The pages' zlib writer: whatever the bytes, zlib's own (strict) reader gets
// them back; the Huffman code lengths stay within their limit and complete.
#include "FastDeflate.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// zlib's uncompress, through Qt: a 4-byte big-endian size, then the stream.
std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& stream, std::size_t size) {
  QByteArray input(4, '\0');
  for (int i = 0; i < 4; ++i) input[i] = char(size >> (24 - 8 * i));
  input.append(reinterpret_cast<const char*>(stream.data()), qsizetype(stream.size()));
  // qUncompress returns an empty array for a damaged stream, so a fault appears as a mismatch in
  // the caller's comparison.
  const QByteArray out = qUncompress(input);
  return {out.begin(), out.end()};
}

// rowBytes is the row length told to the writer, with 0 for data without rows. The data comes from
// a function, so it is built only when its case runs.
struct Case {
  const char* name;
  std::size_t rowBytes;
  std::function<std::vector<std::uint8_t>()> make;
};

// `values` limits how many different bytes occur: 3 gives only 0, 1 and 2, which makes repeats
// frequent.
std::vector<std::uint8_t> Random(std::size_t size, unsigned seed, int values = 256) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(size);
  for (auto& b : v) b = std::uint8_t(rng() % unsigned(values));
  return v;
}

// Rows that mostly repeat the one above, with a few changes: a drawn page.
std::vector<std::uint8_t> Rows(std::size_t rowBytes, std::size_t rows, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v = Random(rowBytes, seed);
  for (std::size_t r = 1; r < rows; ++r) {
    // The vector grows with each byte, so looking back rowBytes from its end always lands on the
    // same column of the row above.
    for (std::size_t x = 0; x < rowBytes; ++x) v.push_back(v[v.size() - rowBytes]);
    // Up to five bytes of the newest row are replaced: the index counts back from the last byte by
    // less than one row.
    for (int k = 0; k < 5; ++k) v[v.size() - 1 - rng() % rowBytes] = std::uint8_t(rng());
  }
  return v;
}

TEST(FastDeflateTest, EveryInputComesBackWhole) {
  const Case cases[] = {
      {"empty", 0, [] { return std::vector<std::uint8_t>{}; }},
      {"one byte", 0, [] { return std::vector<std::uint8_t>{42}; }},
      {"seven bytes", 3, [] { return Random(7, 1); }},
      {"nine equal bytes", 0, [] { return std::vector<std::uint8_t>(9, 7); }},
      {"zeros over many windows", 2377, [] { return std::vector<std::uint8_t>(300000, 0); }},
      {"noise over several blocks", 0, [] { return Random(200000, 2); }},
      {"few values", 0, [] { return Random(100000, 3, 3); }},
      {"period 7", 0,
       [] {
         // 70001 is 10000 periods and one byte more, so the data is longer than two windows of
         // 32768 and ends in the middle of a period.
         std::vector<std::uint8_t> v(70001);
         for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::uint8_t(i % 7 * 31);
         return v;
       }},
      {"page-like rows", 2377, [] { return Rows(2377, 120, 4); }},
      {"rows wider than the window", 40000, [] { return Rows(40000, 4, 5); }},
      {"row distance below a match", 2, [] { return Rows(2, 5000, 6); }},
      {"matches ending exactly at the end", 100, [] { return Rows(100, 300, 7); }},
  };
  FastDeflate deflate;  // one writer for all: nothing of one input reaches the next
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> data = c.make();
    std::vector<std::uint8_t> stream{0xAA};  // appended to, not replaced
    deflate.Compress(data.data(), data.size(), c.rowBytes, stream);
    // The marker must still be in front; once it is removed, the rest has to be a complete stream
    // by itself.
    ASSERT_EQ(stream.front(), 0xAA);
    stream.erase(stream.begin());
    EXPECT_EQ(Inflate(stream, data.size()), data);
  }
}

// Inputs many times the window: it slides again and again, rows are asked for
// once each and in order, and what comes back is whole.
TEST(FastDeflateTest, TheWindowSlidesOverLongInputs) {
  const Case cases[] = {
      {"a whole page", 2377, [] { return Rows(2377, 632, 10); }},
      {"rows as wide as the window", 32768, [] { return Rows(32768, 40, 11); }},
      {"no rows, a megabyte with a tail", 0,
       [] {
         std::vector<std::uint8_t> v = Rows(1000, 1000, 12);
         // The million bytes are followed by 777 equal ones, so the input ends in a long run of a
         // single value.
         v.resize(v.size() + 777, 3);
         return v;
       }},
  };
  FastDeflate deflate;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> data = c.make();
    // `next` is the byte offset at which the following request has to begin.
    std::size_t next = 0;
    bool inOrder = true;
    std::vector<std::uint8_t> stream;
    // In this form the writer is given no data but asks for it: the callback must put `count`
    // bytes, starting at byte `first`, into `dest`.
    deflate.Compress(
        data.size(), c.rowBytes,
        [&](std::uint8_t* dest, std::size_t first, std::size_t count) {
          // With rows each request must be one whole row, and only the last may be shorter: for
          // 2377 the offsets go 0, 2377, 4754. Without rows the unit is the request's own size, so
          // any length above zero passes.
          const std::size_t unit = c.rowBytes ? c.rowBytes : count;
          inOrder = inOrder && first == next && count > 0 && (count == unit || first + count == data.size());
          std::memcpy(dest, data.data() + first, count);
          next = first + count;
        },
        stream);
    EXPECT_TRUE(inOrder);
    // Together with the order check this proves that each byte was requested exactly once, with no
    // gap and no rest.
    EXPECT_EQ(next, data.size());
    EXPECT_EQ(Inflate(stream, data.size()), data);
  }
}

TEST(FastDeflateTest, SmallMixedInputsComeBackWhole) {
  std::mt19937 rng(9);
  FastDeflate deflate;
  for (int run = 0; run < 300; ++run) {
    const std::size_t rowBytes = 1 + rng() % 64;
    std::vector<std::uint8_t> data = Rows(rowBytes, 1 + rng() % 40, unsigned(run));
    // Cuts the data to a length from 0 to its full size, so inputs often end within a row and may
    // be empty.
    data.resize(rng() % (data.size() + 1));
    std::vector<std::uint8_t> stream;
    deflate.Compress(data.data(), data.size(), rowBytes, stream);
    // The generators have fixed seeds, so the run number is enough to find a failing input again.
    ASSERT_EQ(Inflate(stream, data.size()), data) << "run " << run;
  }
}

TEST(FastDeflateTest, RepeatingRowsShrink) {
  // The 200 rows make 475400 bytes, so the stream must stay below 23770. The random first row
  // hardly shrinks; the saving has to come from matching each row with the one above.
  const std::vector<std::uint8_t> data = Rows(2377, 200, 8);
  std::vector<std::uint8_t> stream;
  FastDeflate().Compress(data.data(), data.size(), 2377, stream);
  EXPECT_LT(stream.size(), data.size() / 20);
}

// Kraft's sum of the lengths, in units of 2^-15.
std::uint64_t Kraft(const std::vector<std::uint8_t>& lengths) {
  std::uint64_t sum = 0;
  for (const std::uint8_t l : lengths)
    if (l) sum += std::uint64_t(1) << (15 - l);
  return sum;
}

TEST(FastDeflateTest, CodeLengthsStayWithinTheLimitAndComplete) {
  std::vector<std::uint32_t> fibonacci(30);  // an unlimited Huffman code would be 29 deep
  fibonacci[0] = fibonacci[1] = 1;
  for (std::size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  std::vector<std::uint32_t> withGaps(286, 0);
  // Only every third symbol is used, each more frequent than the one before, with unused symbols
  // in between that must keep length 0.
  for (std::size_t i = 0; i < withGaps.size(); i += 3) withGaps[i] = std::uint32_t(1 + i * i);
  struct LengthCase {
    const char* name;
    std::vector<std::uint32_t> freq;
    int maxBits;
  };
  // The 7-bit case has 19 symbols with Fibonacci counts. Unlimited they would need up to 18 bits,
  // but 7 bits offer 128 codes, so a code within the limit exists.
  const LengthCase cases[] = {
      {"fibonacci, 15 bits", fibonacci, 15},
      {"fibonacci, 7 bits", std::vector<std::uint32_t>(fibonacci.begin(), fibonacci.begin() + 19), 7},
      {"all equal", std::vector<std::uint32_t>(286, 5), 15},
      {"two", {0, 9, 0, 1}, 15},
      {"unused symbols between", withGaps, 15},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> lengths(c.freq.size());
    DeflateCodeLengths(c.freq.data(), int(c.freq.size()), c.maxBits, lengths.data());
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      EXPECT_EQ(lengths[s] == 0, c.freq[s] == 0) << s;
      EXPECT_LE(lengths[s], c.maxBits) << s;
      for (std::size_t t = 0; t < lengths.size(); ++t) {
        // A more frequent symbol may not get a longer code. Unused symbols are left out of the
        // comparison: their length is 0, and any used symbol would seem too long beside them.
        if (c.freq[s] > c.freq[t] && c.freq[t]) {
          EXPECT_LE(lengths[s], lengths[t]) << s << " " << t;
        }
      }
    }
    // A smaller sum would leave bit patterns without a meaning, and a larger one could not be
    // decoded without ambiguity.
    EXPECT_EQ(Kraft(lengths), std::uint64_t(1) << 15);
  }
  // A single used symbol still gets one bit. Its sum is only 16384, half of a complete code, so
  // this case stands outside the loop.
  std::vector<std::uint8_t> one(4);
  const std::uint32_t single[4] = {0, 0, 3, 0};
  DeflateCodeLengths(single, 4, 15, one.data());
  EXPECT_EQ(one, (std::vector<std::uint8_t>{0, 0, 1, 0}));
}

}  // namespace
