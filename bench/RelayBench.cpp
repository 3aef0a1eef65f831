// The relay answering 64 viewers on loopback: block requests in rounds (each
// viewer asks once, the relay answers all), counted as answers per second.
// The rate limit (200 answers a second per viewer) caps it at 12,800.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "LinkFrames.h"
#include "Relay.h"

namespace {
constexpr const char* kRelayAddress = "127.0.0.163";
constexpr const char* kViewerAddress = "127.0.0.164";
constexpr std::uint16_t kRelayPort = 15163;
constexpr int kViewers = 64;

sockaddr_in Ipv4(const char* address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}

void RelayAnswers(benchmark::State& state) {
  Relay relay({kRelayAddress, kRelayPort}, {});
  QString error;
  if (!relay.Listen(&error)) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  PlantDataImage image;
  std::bitset<32> all;
  for (int b = 1; b <= kLastBlock; ++b) all.set(std::size_t(b));
  // The relay is handed a sequence with blocks 1 to kLastBlock marked received before the first
  // request goes out.
  relay.Policy().NewSequence(image, all, RelayPolicy::Clock::now());

  std::vector<int> viewers;
  // Port 0 lets the kernel pick a free port for each socket, so the 64 viewers share one address
  // and differ by port.
  const sockaddr_in local = Ipv4(kViewerAddress, 0), to = Ipv4(kRelayAddress, kRelayPort);
  for (int i = 0; i < kViewers; ++i) {
    // Non-blocking, because recv on an empty socket must return at once: this same thread also has
    // to process the events.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    viewers.push_back(fd);
  }
  long answers = 0;
  int block = 2;
  std::array<std::uint8_t, 512> buffer{};
  for (auto _ : state) {
    const auto request = MakeRequest(block);
    // Each round asks for one block, running from 2 to kLastBlock and then back to 2; block 1 is
    // not requested.
    block = block == kLastBlock ? 2 : block + 1;
    for (int fd : viewers) ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    int got = 0;
    QElapsedTimer waited;
    waited.start();
    // A round ends with 64 answers or after about 50 ms, so an answer that does not come cannot
    // hang the benchmark.
    while (got < kViewers && waited.elapsed() < 50) {
      QCoreApplication::processEvents();
      for (int fd : viewers)
        while (::recv(fd, buffer.data(), buffer.size(), 0) == kDataReplyLength) ++got;
    }
    // Only datagrams of full reply length were counted, and one arriving after its round's wait is
    // counted in a later round.
    answers += got;
  }
  for (int fd : viewers) ::close(fd);
  state.counters["answers_per_s"] = benchmark::Counter(double(answers), benchmark::Counter::kIsRate);
}
// Wall time is the base of the rate, so time spent waiting for answers counts as well as CPU time.
BENCHMARK(RelayAnswers)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();
}  // namespace
