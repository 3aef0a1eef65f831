/*
 * Serves a simulated logger over one UDP socket. Run waits in poll, Receive turns each datagram
 * into an answer and queues it with its due time, and SendDue sends what has come due, so a
 * delayed reply does not hold up later requests. Start runs this loop on a thread of its own until
 * Stop. mutex_ guards logger_, which SetFaults and DataSet may use from other threads; pending_
 * has no lock and belongs to the thread in Run.
 */
#include "SimServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Also bounds how long an idle loop takes to notice a stop request.
constexpr int kPollMs = 100;

SimPeer PeerOf(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "?";
  SimPeer peer;
  if (address.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    peer.port = ntohs(a.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    peer.port = ntohs(a.sin6_port);
  }
  peer.address = text;
  return peer;
}
}  // namespace

SimServer::SimServer(SimLogger logger, SimClock clock, const std::string& host, std::uint16_t port)
    : logger_(std::move(logger)), clock_(clock) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) throw std::runtime_error("cannot listen on " + host + ": " + ::gai_strerror(rc));
  std::string error = "no address";
  // The first address that can be bound wins; if none can, the last error is the one reported.
  for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = std::strerror(errno);
      continue;
    }
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0) {
      fd_ = fd;
    } else {
      error = std::strerror(errno);
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (fd_ < 0) throw std::runtime_error("cannot listen on " + host + ":" + service + ": " + error);
  logger_.DataSet(clock_.NowMinute());  // the history is computed now, not at the first request
}

SimServer::~SimServer() {
  // The thread must have ended before the socket it polls is closed.
  Stop();
  if (fd_ >= 0) ::close(fd_);
}

void SimServer::Start() {
  if (thread_.joinable()) return;
  // Cleared before the thread starts, or a restart after Stop would end at once.
  stopping_ = false;
  thread_ = std::thread([this] { Run([this] { return stopping_.load(); }); });
}

void SimServer::Stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void SimServer::SetFaults(const FaultSettings& faults) {
  std::lock_guard lock(mutex_);
  logger_.SetFaults(faults);
}

PlantDataImage SimServer::DataSet() {
  std::lock_guard lock(mutex_);
  return logger_.DataSet(clock_.NowMinute());
}

void SimServer::Run(const std::function<bool()>& stop) {
  using Clock = std::chrono::steady_clock;
  while (!stop()) {
    int waitMs = kPollMs;
    for (const Pending& p : pending_) {
      // Rounded up, so that 20.3 ms left waits 21 and poll does not wake just too early and spin.
      // Overdue replies are clamped to 0 because a negative timeout would make poll wait without
      // limit.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(p.due - Clock::now()).count();
      waitMs = int(std::clamp<long long>(left, 0, waitMs));
    }
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, waitMs);
    if (ready > 0) Receive();
    // Runs after Receive, so a reply without delay leaves in the same pass.
    SendDue();
  }
}

void SimServer::Receive() {
  std::uint8_t buffer[512];
  sockaddr_storage from{};
  socklen_t fromLength = sizeof from;
  const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (n < 0) return;
  ++requests_;
  SimAnswer answer;
  {
    std::lock_guard lock(mutex_);
    answer = logger_.Answer(buffer, std::size_t(n), clock_.NowMinute());
  }
  // Called after the lock is released, so the callback may itself call SetFaults or DataSet.
  if (OnRequest) OnRequest(PeerOf(from), answer);
  if (answer.datagram.empty()) return;
  Pending reply;
  reply.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.delayMs);
  reply.datagram = std::move(answer.datagram);
  // The sender's address is kept with the reply, since replies to several peers can wait at once.
  std::memcpy(reply.peer.data(), &from, std::min<std::size_t>(fromLength, reply.peer.size()));
  reply.peerLength = fromLength;
  pending_.push_back(std::move(reply));
}

void SimServer::SendDue() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<Pending> waiting;
  for (Pending& p : pending_) {
    if (p.due > now) {
      waiting.push_back(std::move(p));
      continue;
    }
    // A reply that cannot go out is lost, as on a real network.
    ::sendto(fd_, p.datagram.data(), p.datagram.size(), 0, reinterpret_cast<const sockaddr*>(p.peer.data()),
             socklen_t(p.peerLength));
  }
  pending_ = std::move(waiting);
}
