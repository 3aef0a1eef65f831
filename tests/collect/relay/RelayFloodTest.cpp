// The relay under a flood from one host: it keeps reading, the service's
// thread stays free for the web view, and a new viewer is served at once
// after the flood.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <random>
#include <thread>

#include "FreePort.h"
#include "HttpServer.h"
#include "HttpTestClient.h"
#include "LinkFrames.h"
#include "LoopbackAddresses.h"
#include "Relay.h"

namespace {
constexpr const char* kRelay = Loopback("RelayFloodTest", "relay");
constexpr const char* kFlooder = Loopback("RelayFloodTest", "flooder");
constexpr const char* kViewer = Loopback("RelayFloodTest", "viewer");
constexpr const char* kWeb = Loopback("RelayFloodTest", "web view");
constexpr std::uint16_t kRelayPort = 5432;

// A UDP socket bound to `address`, receiving with a time-out.
int UdpSocket(const char* address, std::chrono::seconds receiveTimeout) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &a.sin_addr);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  timeval tv{static_cast<time_t>(receiveTimeout.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

void SendTo(int fd, const void* data, std::size_t size) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kRelayPort);
  ::inet_pton(AF_INET, kRelay, &to.sin_addr);
  ::sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Asks for `block` and waits (at most a minute) for a reply to that block;
// 0 when none came.
std::size_t AskBlock(int fd, int block) {
  const auto request = MakeRequest(block);
  SendTo(fd, request.data(), request.size());
  std::uint8_t reply[512];
  for (;;) {
    const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
    if (n <= 0) return 0;
    if (n > 3 && reply[3] == block) return std::size_t(n);
  }
}

PlantDataImage Image() {
  PlantDataImage image;
  image.SyncBytes = {1, 2, 3, 4};
  for (int b = 2; b <= 31; ++b) image.SetWord(b, 0, std::uint32_t(b));
  return image;
}

class Ok final : public HttpHandler {
 public:
  void Handle(const HttpRequest&, HttpResponder respond) override { respond(TextResponse(200, "ok")); }
};

TEST(RelayFlood, TwentyThousandDatagramsASecondLeaveTheRelayAndTheWebViewServing) {
  Relay relay({kRelay, kRelayPort}, {});
  QString error;
  ASSERT_TRUE(relay.Listen(&error)) << error.toStdString();
  relay.Policy().NewSequence(Image(), std::bitset<32>().set().reset(0), RelayPolicy::Clock::now());
  Ok handler;
  HttpServer web(handler);
  const int webPort = FreePort(kWeb);
  ASSERT_TRUE(web.Listen(kWeb, std::uint16_t(webPort), &error)) << error.toStdString();

  // Five seconds of 20,000 datagrams a second from four sockets of one host:
  // valid requests, garbage, and every length from 0 to 300.
  std::atomic<bool> flooding{true};
  std::thread flooder([&] {
    int fds[4];
    for (int& fd : fds) fd = UdpSocket(kFlooder, std::chrono::seconds(1));
    std::mt19937 random(7);
    std::vector<std::uint8_t> garbage(300);
    const auto start = std::chrono::steady_clock::now();
    for (int slice = 0; slice < 500; ++slice) {  // 10 ms slices of 200 datagrams
      for (int i = 0; i < 200; ++i) {
        const int fd = fds[i % 4];
        switch (i % 3) {
          case 0: {
            const auto r = MakeRequest(1 + int(random() % 31));
            SendTo(fd, r.data(), r.size());
            break;
          }
          case 1:
            for (auto& g : garbage) g = std::uint8_t(random());
            SendTo(fd, garbage.data(), random() % 301);
            break;
          default: {
            auto r = MakeRequest(int(random() % 40));
            r[5] = std::uint8_t(random());  // mostly a wrong sum
            SendTo(fd, r.data(), r.size());
          }
        }
      }
      std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (slice + 1)));
    }
    for (int fd : fds) ::close(fd);
    flooding = false;
  });

  // Meanwhile the web view answers a fresh client every quarter second.
  int webAsked = 0, webAnswered = 0;
  RunBesideEventLoop([&] {
    while (flooding) {
      HttpTestConnection c(kWeb, std::uint16_t(webPort));
      c.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
      ++webAsked;
      if (c.Read(false, std::chrono::seconds(60)).status == 200) ++webAnswered;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    flooder.join();
  });
  EXPECT_GT(webAsked, 5);
  EXPECT_EQ(webAnswered, webAsked);

  // A new viewer gets its block 1 and every block.
  std::vector<std::size_t> replies(32);
  RunBesideEventLoop([&] {
    const int fd = UdpSocket(kViewer, std::chrono::seconds(60));
    for (int b = 1; b <= 31; ++b)
      if ((replies[std::size_t(b)] = AskBlock(fd, b)) == 0) break;  // a deaf relay fails in a minute, not in 31
    ::close(fd);
  });
  EXPECT_EQ(replies[1], std::size_t(kSyncReplyLength));
  for (int b = 2; b <= 31; ++b) EXPECT_EQ(replies[std::size_t(b)], std::size_t(kDataReplyLength)) << "block " << b;

  const RelayHealth health = relay.Health();
  EXPECT_TRUE(health.listening);
  EXPECT_GE(health.answers, 31);
  EXPECT_GT(health.dropped, 0);
}
}  // namespace
