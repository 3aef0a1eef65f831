#include "UdpClient.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

UdpClient::~UdpClient() { Close(); }

void UdpClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void UdpClient::Send(const std::string& host, std::uint16_t port, const std::uint8_t* data,
                     std::size_t size) {
  Close();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = host.empty() ? EAI_NONAME : ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) throw LinkError("no such host: \"" + host + "\" (" + ::gai_strerror(rc) + ")");

  std::string lastError = "no address";
  for (addrinfo* a = found; a; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) { lastError = std::strerror(errno); continue; }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) { fd_ = fd; break; }
    lastError = std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  if (fd_ < 0) throw LinkError("cannot reach " + host + ": " + lastError);
  if (::send(fd_, data, size, 0) < 0) {
    const std::string error = std::strerror(errno);
    Close();
    throw LinkError("send to " + host + " failed: " + error);
  }
}

int UdpClient::Receive(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) {
  if (fd_ < 0) return 0;  // nothing was sent, so nothing can answer
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, int(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw LinkError(std::string("receive failed: ") + std::strerror(errno));
    }
    if (ready == 0) return 0;
    const ssize_t n = ::recv(fd_, buffer, capacity, 0);
    if (n >= 0) return int(n);
    if (errno == EINTR || errno == EAGAIN) continue;
    throw LinkError(std::string("receive failed: ") + std::strerror(errno));
  }
}
