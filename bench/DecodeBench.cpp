// Decoding one whole data reply (205 bytes) into the plant data image.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "LinkFrames.h"
#include "PlantData.h"

static void BM_DecodeDataReply(benchmark::State& state) {
  std::uint8_t reply[kDataReplyLength] = {0xFF, 0xF8, kDataReplyLength, 12};
  for (int i = 4; i < kDataReplyLength - 1; ++i) reply[i] = std::uint8_t(i * 7);
  // The checksum covers the 204 bytes before it, so it is computed only once header and payload
  // are in place.
  reply[kDataReplyLength - 1] = Sum8(reply, kDataReplyLength - 1);
  for (auto _ : state) {
    // Bytes and length are set again on each pass, so the copy counts towards the measured time.
    std::copy_n(reply, kDataReplyLength, ReplyArea.begin());
    ReplyReceived = kDataReplyLength;
    benchmark::DoNotOptimize(DecodeReply());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecodeDataReply);
