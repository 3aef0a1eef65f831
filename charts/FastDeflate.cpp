#include "FastDeflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <queue>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr int kHashBits = 15;
constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 4;  // a candidate is checked 4 bytes at a time
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kBlockSymbols = 1 << 16;
constexpr std::size_t kFillUnit = 1 << 16;   // bytes filled at a time when there are no rows
constexpr std::size_t kFillBytes = 1 << 18;  // the window's room beyond what a match can reach
constexpr int kLiteralLengthCodes = 286;
constexpr int kDistanceCodes = 30;
constexpr int kCodeLengthCodes = 19;
constexpr int kEndOfBlock = 256;

constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                             193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the code length code's lengths.
constexpr std::uint8_t kCodeLengthOrder[kCodeLengthCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct CodeTables {
  std::array<std::uint8_t, kMaxMatch + 1> lengthCode{};
  std::array<std::uint8_t, 512> distanceCode{};  // [d-1] for d <= 256, [256 + (d-1) >> 7] above
  CodeTables() {
    for (int c = 0; c < 29; ++c)
      for (int l = kLengthBase[c]; l < kLengthBase[c] + (1 << kLengthExtra[c]) && l <= int(kMaxMatch); ++l)
        lengthCode[std::size_t(l)] = std::uint8_t(c);
    lengthCode[kMaxMatch] = 28;  // 258 has a code of its own, not 284's last
    for (int c = 0; c < 30; ++c)
      for (int d = kDistanceBase[c]; d < kDistanceBase[c] + (1 << kDistanceExtra[c]); ++d)
        distanceCode[std::size_t(d <= 256 ? d - 1 : 256 + ((d - 1) >> 7))] = std::uint8_t(c);
  }
  int DistanceCode(int d) const { return distanceCode[std::size_t(d <= 256 ? d - 1 : 256 + ((d - 1) >> 7))]; }
};
const CodeTables kTables;

std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// How many bytes at a and b agree, at most `most`. Matches on drawn pages run
// long, so they are compared 32 bytes a step while that many are left.
std::size_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t most) {
  std::size_t n = 0;
#if defined(__SSE2__)
  for (; n + 32 <= most; n += 32) {
    const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const unsigned low = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(load(a + n), load(b + n))));
    const unsigned high = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(load(a + n + 16), load(b + n + 16))));
    if (const unsigned differ = ~(low | high << 16)) return n + std::size_t(__builtin_ctz(differ));
  }
#endif
  for (; n + 8 <= most; n += 8)
    if (const std::uint64_t diff = Load64(a + n) ^ Load64(b + n)) return n + std::size_t(__builtin_ctzll(diff) >> 3);
  while (n < most && a[n] == b[n]) ++n;
  return n;
}

// Bits written least significant first from a position in room made
// beforehand. Kept in locals while a block is written, so that the compiler
// holds them in registers. Each Put stores all eight bytes of the buffer and
// moves on by the whole bytes filled: no branch on whether a byte is full,
// which on a page's mix of literals and matches is a guess missed often.
struct BitCursor {
  std::uint8_t* at;
  std::uint64_t bits;
  int filled;  // < 8 between calls
  // count <= 56
  void Put(std::uint64_t value, int count) {
    bits |= value << filled;
    filled += count;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at, &bits, 8);
    } else {
      for (int k = 0; k < 8; ++k) at[k] = std::uint8_t(bits >> 8 * k);
    }
    const int whole = filled & ~7;  // at most 56
    at += whole >> 3;
    bits >>= whole;
    filled -= whole;
  }
};

// The stream being written into `out`, behind what it held.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out), used_(out.size()) {}
  // A cursor with room for at least `bits` more bits; End() takes it back.
  BitCursor Begin(std::size_t bits) {
    const std::size_t wanted = used_ + bits / 8 + 16;
    if (out_.size() < wanted) out_.resize(std::max(wanted, out_.size() * 3 / 2));
    return {out_.data() + used_, bits_, filled_};
  }
  void End(const BitCursor& c) {
    used_ = std::size_t(c.at - out_.data());
    bits_ = c.bits;
    filled_ = c.filled;
  }
  // Pads the last byte with zero bits and gives back the room not used.
  void Finish() {
    BitCursor c = Begin(64);
    for (; c.filled > 0; c.filled -= 8, c.bits >>= 8) *c.at++ = std::uint8_t(c.bits);
    c.filled = 0;
    End(c);
    out_.resize(used_);
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::size_t used_;
  std::uint64_t bits_ = 0;
  int filled_ = 0;
};

// The most bits a block's header can take, and a symbol: a code of up to 15
// bits with 5 extra, a distance code of 15 with 13 extra.
constexpr std::size_t kHeaderBitsAtMost = 3 + 14 + 19 * 3 + (286 + 30) * 7;
constexpr std::size_t kSymbolBitsAtMost = 48;
// Symbols written between two checks for room: the room made is what the
// stream takes, not what a block of them could take at most.
constexpr std::size_t kSymbolsPerRoom = 4096;
}  // namespace

// A Huffman code, its longest codes shortened until they fit (the lengths stay
// a complete code), the shortest codes to the most frequent symbols.
void DeflateCodeLengths(const std::uint32_t* freq, int n, int maxBits, std::uint8_t* lengths) {
  std::fill(lengths, lengths + n, std::uint8_t(0));
  std::vector<int> used;
  for (int s = 0; s < n; ++s)
    if (freq[s]) used.push_back(s);
  const int m = int(used.size());
  if (m == 0) return;
  if (m == 1) {
    lengths[used[0]] = 1;
    return;
  }
  // Nodes 0..m-1 are the leaves, m.. the joined pairs in the order made.
  std::vector<int> parent(std::size_t(2 * m - 1), -1);
  using Entry = std::pair<std::uint64_t, int>;  // weight, node
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  for (int i = 0; i < m; ++i) queue.emplace(freq[used[std::size_t(i)]], i);
  for (int next = m; queue.size() > 1; ++next) {
    const Entry a = queue.top();
    queue.pop();
    const Entry b = queue.top();
    queue.pop();
    parent[std::size_t(a.second)] = parent[std::size_t(b.second)] = next;
    queue.emplace(a.first + b.first, next);
  }
  std::vector<int> depth(std::size_t(2 * m - 1), 0);
  for (int node = 2 * m - 3; node >= 0; --node) depth[std::size_t(node)] = depth[std::size_t(parent[std::size_t(node)])] + 1;
  std::vector<int> count(std::size_t(std::max(m, maxBits) + 1), 0);
  for (int i = 0; i < m; ++i) ++count[std::size_t(depth[std::size_t(i)])];
  // Longer codes become maxBits long; then, while the code is over-full, one
  // code of maxBits goes and a shorter one splits into two a bit longer.
  for (int l = maxBits + 1; l < int(count.size()); ++l) {
    count[std::size_t(maxBits)] += count[std::size_t(l)];
    count[std::size_t(l)] = 0;
  }
  std::uint64_t total = 0;
  for (int l = 1; l <= maxBits; ++l) total += std::uint64_t(count[std::size_t(l)]) << (maxBits - l);
  while (total > (std::uint64_t(1) << maxBits)) {
    --count[std::size_t(maxBits)];
    for (int l = maxBits - 1; l > 0; --l)
      if (count[std::size_t(l)]) {
        --count[std::size_t(l)];
        count[std::size_t(l + 1)] += 2;
        break;
      }
    --total;
  }
  std::sort(used.begin(), used.end(), [&](int a, int b) { return freq[a] != freq[b] ? freq[a] > freq[b] : a < b; });
  int l = 1;
  for (const int s : used) {
    while (count[std::size_t(l)] == 0) ++l;
    lengths[s] = std::uint8_t(l);
    --count[std::size_t(l)];
  }
}

namespace {
// Canonical codes of the lengths, bit-reversed for writing the least significant bit first.
void BuildCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
  int perLength[16] = {};
  for (int s = 0; s < n; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  int next[16] = {};
  for (int l = 1, code = 0; l < 16; ++l) {
    code = (code + perLength[l - 1]) << 1;
    next[l] = code;
  }
  for (int s = 0; s < n; ++s) {
    const int l = lengths[s];
    if (!l) continue;
    const int code = next[l]++;
    int reversed = 0;
    for (int b = 0; b < l; ++b) reversed |= ((code >> b) & 1) << (l - 1 - b);
    codes[s] = std::uint16_t(reversed);
  }
}

// At least two symbols get a code, so every code is complete.
void KeepTwo(std::uint32_t* freq, int n) {
  int used = int(std::count_if(freq, freq + n, [](std::uint32_t f) { return f != 0; }));
  for (int s = 0; s < n && used < 2; ++s)
    if (!freq[s]) {
      freq[s] = 1;
      ++used;
    }
}

// One block with Huffman codes of its own: header, symbols, end of block.
// litFreq and distFreq count the symbols' codes (the end of block aside);
// they are used up.
void WriteBlock(const std::vector<FastDeflate::Symbol>& symbols, std::uint32_t* litFreq, std::uint32_t* distFreq,
                bool last, BitWriter& out) {
  litFreq[kEndOfBlock] = 1;
  KeepTwo(litFreq, kLiteralLengthCodes);
  KeepTwo(distFreq, kDistanceCodes);
  std::uint8_t litLen[kLiteralLengthCodes], distLen[kDistanceCodes];
  DeflateCodeLengths(litFreq, kLiteralLengthCodes, 15, litLen);
  DeflateCodeLengths(distFreq, kDistanceCodes, 15, distLen);
  int hlit = kLiteralLengthCodes, hdist = kDistanceCodes;
  while (hlit > 257 && litLen[hlit - 1] == 0) --hlit;
  while (hdist > 1 && distLen[hdist - 1] == 0) --hdist;

  // The code lengths are sent one by one (no runs): a few hundred bits a block.
  std::vector<std::uint8_t> sequence(litLen, litLen + hlit);
  sequence.insert(sequence.end(), distLen, distLen + hdist);
  std::uint32_t clFreq[kCodeLengthCodes] = {};
  for (const std::uint8_t l : sequence) ++clFreq[l];
  KeepTwo(clFreq, kCodeLengthCodes);
  std::uint8_t clLen[kCodeLengthCodes];
  DeflateCodeLengths(clFreq, kCodeLengthCodes, 7, clLen);
  std::uint16_t clCode[kCodeLengthCodes] = {};
  BuildCodes(clLen, kCodeLengthCodes, clCode);
  int hclen = kCodeLengthCodes;
  while (hclen > 4 && clLen[kCodeLengthOrder[hclen - 1]] == 0) --hclen;

  BitCursor c = out.Begin(kHeaderBitsAtMost);
  c.Put(last ? 1 : 0, 1);
  c.Put(2, 2);  // dynamic Huffman codes
  c.Put(std::uint32_t(hlit - 257), 5);
  c.Put(std::uint32_t(hdist - 1), 5);
  c.Put(std::uint32_t(hclen - 4), 4);
  for (int i = 0; i < hclen; ++i) c.Put(clLen[kCodeLengthOrder[i]], 3);
  for (const std::uint8_t l : sequence) c.Put(clCode[l], clLen[l]);

  std::uint16_t litCode[kLiteralLengthCodes] = {}, distCode[kDistanceCodes] = {};
  BuildCodes(litLen, kLiteralLengthCodes, litCode);
  BuildCodes(distLen, kDistanceCodes, distCode);
  for (std::size_t k = 0; k < symbols.size(); ++k) {
    if (k % kSymbolsPerRoom == 0) {
      out.End(c);
      c = out.Begin((std::min(kSymbolsPerRoom, symbols.size() - k) + 1) * kSymbolBitsAtMost);
    }
    const FastDeflate::Symbol& s = symbols[k];
    if (s.distance == 0) {
      c.Put(litCode[s.lengthOrLiteral], litLen[s.lengthOrLiteral]);
      continue;
    }
    // Each code with its extra bits in one go: at most 15 + 5 and 15 + 13 bits.
    const int lc = kTables.lengthCode[s.lengthOrLiteral];
    c.Put(litCode[257 + lc] | std::uint32_t(s.lengthOrLiteral - kLengthBase[lc]) << litLen[257 + lc],
          litLen[257 + lc] + kLengthExtra[lc]);
    const int dc = kTables.DistanceCode(s.distance);
    c.Put(distCode[dc] | std::uint32_t(s.distance - kDistanceBase[dc]) << distLen[dc], distLen[dc] + kDistanceExtra[dc]);
  }
  out.End(c);
  c = out.Begin(kSymbolBitsAtMost);
  c.Put(litCode[kEndOfBlock], litLen[kEndOfBlock]);
  out.End(c);
}
}  // namespace

void FastDeflate::Compress(const std::uint8_t* data, std::size_t size, std::size_t rowBytes,
                           std::vector<std::uint8_t>& out) {
  Compress(
      size, rowBytes,
      [data](std::uint8_t* dest, std::size_t first, std::size_t count) { std::memcpy(dest, data + first, count); }, out);
}

void FastDeflate::Compress(std::size_t size, std::size_t rowBytes, const Fill& fill, std::vector<std::uint8_t>& out) {
  out.push_back(0x78);  // deflate, 32 KiB window
  out.push_back(0x01);  // fastest, no dictionary; (0x78 << 8 | 0x01) % 31 == 0
  BitWriter bits(out);
  table_.assign(std::size_t(1) << kHashBits, 0);
  symbols_.clear();
  symbols_.reserve(kBlockSymbols);
  const bool above = rowBytes >= kMinMatch && rowBytes <= kWindow;
  // The block's codes are counted as its symbols come, where it is known
  // which kind each is.
  std::uint32_t litFreq[kLiteralLengthCodes] = {}, distFreq[kDistanceCodes] = {};
  auto endBlock = [&](bool last) {
    WriteBlock(symbols_, litFreq, distFreq, last, bits);
    symbols_.clear();
    std::fill(std::begin(litFreq), std::end(litFreq), 0u);
    std::fill(std::begin(distFreq), std::end(distFreq), 0u);
  };
  auto addLiteral = [&](std::uint8_t literal) {
    ++litFreq[literal];
    symbols_.push_back({literal, 0});
    if (symbols_.size() == kBlockSymbols) endBlock(false);
  };
  auto addMatch = [&](std::size_t length, std::size_t distance) {
    ++litFreq[257 + kTables.lengthCode[length]];
    ++distFreq[kTables.DistanceCode(int(distance))];
    symbols_.push_back({std::uint16_t(length), std::uint16_t(distance)});
    if (symbols_.size() == kBlockSymbols) endBlock(false);
  };

  // The bytes pass through a window that holds the 32 KiB behind the
  // position, what a match can reach ahead of it and some rows more; it is
  // filled unit by unit (a row) and slid when full. Positions are the
  // stream's: the window starts at `base` and holds bytes up to `end`.
  const std::size_t unit = rowBytes > 0 ? rowBytes : kFillUnit;
  const std::size_t ahead = kMaxMatch + 8;
  const std::size_t capacity = kWindow + ahead + std::max(kFillBytes, 2 * unit);
  if (window_.size() < capacity) window_.resize(capacity);
  std::uint8_t* const win = window_.data();
  std::size_t base = 0, end = 0;
  std::uint32_t adler = 1;
  auto refill = [&](std::size_t i) {
    if (const std::size_t keep = i > kWindow ? i - kWindow : 0; keep > base) {
      std::memmove(win, win + (keep - base), end - keep);
      base = keep;
    }
    while (end < size) {
      const std::size_t count = std::min(unit, size - end);
      if (end - base + count > capacity) break;
      fill(win + (end - base), end, count);
      adler = std::uint32_t(libdeflate_adler32(adler, win + (end - base), count));
      end += count;
    }
  };
  refill(0);
  std::size_t i = 0;
  while (i + 8 <= size) {
    if (end < size && end - i < ahead) refill(i);
    const std::uint8_t* const here = win + (i - base);
    const std::uint32_t word = Load32(here);
    const std::uint32_t hash = (word * 2654435761u) >> (32 - kHashBits);
    const std::size_t candidate = table_[hash];
    table_[hash] = std::uint32_t(i);
    const std::size_t most = std::min(kMaxMatch, size - i);
    std::size_t length = 0, distance = 0;
    if (above && i >= rowBytes && Load32(here - rowBytes) == word) {
      length = MatchLength(here, here - rowBytes, most);
      distance = rowBytes;
    }
    // The candidate can only do better where it agrees one byte past the
    // length found so far.
    if (length < most && candidate < i && i - candidate <= kWindow) {
      const std::uint8_t* const there = win + (candidate - base);
      if (Load32(there) == word && there[length] == here[length]) {
        const std::size_t n = MatchLength(here, there, most);
        if (n > length) {
          length = n;
          distance = i - candidate;
        }
      }
    }
    if (length >= kMinMatch) {
      addMatch(length, distance);
      i += length;
      // One position near the match's end, so that what follows finds it.
      if (i + 4 <= size && i >= 2)
        table_[(Load32(win + (i - 2 - base)) * 2654435761u) >> (32 - kHashBits)] = std::uint32_t(i - 2);
    } else {
      addLiteral(*here);
      ++i;
    }
  }
  for (; i < size; ++i) addLiteral(win[i - base]);
  endBlock(true);
  bits.Finish();
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(adler >> shift));
}
