// Fuzz target: one arbitrary datagram through the exchange into ReplyArea and
// the reply decoder.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "LinkFrames.h"
#include "UdpExchange.h"

namespace {
class OneDatagram final : public DatagramTransport {
 public:
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  void Send(const std::string&, std::uint16_t, const std::uint8_t*, std::size_t) override {}
  int Receive(std::uint8_t* buffer, std::size_t capacity, int) override {
    // A datagram longer than the buffer is cut to its capacity, and the count returned is what was
    // copied.
    const std::size_t n = std::min(size, capacity);
    std::copy_n(data, n, buffer);
    return int(n);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static OneDatagram link;
  link.data = data;
  link.size = size;
  SetTransport(&link);
  // The input's length picks the block asked for, 1 to 31: 31 bytes ask for block 1, 61 bytes for
  // block 31.
  RequestFrame = MakeRequest(int(size % 31) + 1);
  SendRequest();
  return 0;
}
