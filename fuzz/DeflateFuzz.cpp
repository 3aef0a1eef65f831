// Fuzz target: the pages' zlib writer. Any bytes, laid out as picture rows
// that repeat with small changes (so matches reach across the whole window),
// must come back whole through zlib's own reader.
#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FastDeflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t rowBytes = data[0] == 0 ? 0 : std::size_t(data[0]) * 13;
  const int copies = data[1] % 64 + 1;
  std::vector<std::uint8_t> input;
  for (int c = 0; c < copies; ++c) {
    input.insert(input.end(), data + 2, data + size);
    if (size > 2) input[input.size() - 1 - std::size_t(c) % (size - 2)] ^= std::uint8_t(c);
  }

  static FastDeflate deflate;  // reused, as the page writer reuses it
  std::vector<std::uint8_t> stream;
  deflate.Compress(input.data(), input.size(), rowBytes, stream);

  // qUncompress: a 4-byte big-endian size, then the zlib stream.
  QByteArray packed(4, '\0');
  for (int i = 0; i < 4; ++i) packed[i] = char(input.size() >> (24 - 8 * i));
  packed.append(reinterpret_cast<const char*>(stream.data()), qsizetype(stream.size()));
  const QByteArray back = qUncompress(packed);
  if (std::size_t(back.size()) != input.size() ||
      !std::equal(input.begin(), input.end(), reinterpret_cast<const std::uint8_t*>(back.constData())))
    std::abort();
  return 0;
}
