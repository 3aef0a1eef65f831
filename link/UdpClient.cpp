/*
 * Sends one UDP request at a time and reports what happens to a sink. Start reuses the connected
 * socket while host and port stay the same; otherwise Resolve finds the address, Connect opens the
 * socket and SendNow sends the stored request. Readable and the timer then feed Deliver, and
 * active_ decides whether an event still has a request to belong to. Send and Receive are a
 * separate blocking path that shares the socket but uses neither timer nor sink.
 */
#include "UdpClient.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LinkFrames.h"

UdpClient::UdpClient() {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    if (active_) Deliver({LinkEventKind::TimeOut});
  });
}

UdpClient::~UdpClient() { Close(); }

void UdpClient::Close() {
  // Closing may happen inside the notifier's own signal.
  if (notifier_) {
    // The notifier is switched off before the descriptor is closed, so it does not watch a number
    // the system may hand out again. Host, request and timer are left alone.
    notifier_->setEnabled(false);
    notifier_.release()->deleteLater();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  peer_.clear();
}

void UdpClient::Deliver(const LinkEvent& e) {
  // A datagram leaves the request open, so more replies can follow until Cancel, a new Start or
  // the time-out. Other events end it, and that must happen before the sink runs: a Start made
  // inside the sink would otherwise have its new timer stopped.
  if (e.kind != LinkEventKind::Datagram) {
    active_ = false;
    timer_.stop();
  }
  // Start replaces sink_, which would destroy the function while it is still running; the local
  // copy keeps it alive.
  LinkEventSink sink = sink_;  // the sink may start the next request
  if (sink) sink(e);
}

void UdpClient::Start(const std::string& host, std::uint16_t port, const std::uint8_t* data, std::size_t size,
                      int timeoutMs, LinkEventSink sink) {
  sink_ = std::move(sink);
  // Copied because the request may wait for a look-up after the caller's buffer is gone.
  request_.assign(data, data + size);
  active_ = true;
  sent_ = false;
  // Runs from here, so the time-out covers the name look-up as well.
  timer_.start(timeoutMs);
  if (host != host_ || port != port_) {
    Close();
    host_ = host;
    port_ = port;
    looking_ = false;
    // Makes the answer of a look-up still running for the old address stale; LookedUp drops it by
    // this number.
    ++lookup_;
  }
  // While a look-up for the same host is running no second one starts; its answer sends whatever
  // request is then stored.
  if (fd_ < 0 && !looking_) Resolve(false);
  // Resolve may already have reported an error and ended the request, hence the test of active_.
  if (active_ && fd_ >= 0) SendNow();
  // Otherwise the request goes out when the look-up ends, or times out.
}

void UdpClient::Cancel() {
  // The socket and a running look-up stay, ready for the next Start; late datagrams are read and
  // dropped.
  active_ = false;
  timer_.stop();
}

void UdpClient::ResolveAgain() {
  // The present socket stays in use until the new answer arrives.
  if (!host_.empty() && !looking_) Resolve(true);
}

void UdpClient::Resolve(bool again) {
  if (host_.empty()) {
    if (active_) Deliver({LinkEventKind::SendError});
    return;
  }
  const QHostAddress literal(QString::fromStdString(host_));
  if (!literal.isNull()) {
    if (again) return;  // a literal address never changes
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // Numeric flags keep this call from asking a name server, so it may run directly in the event
    // loop.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port_);
    std::string error = "no address";
    bool ok = false;
    if (::getaddrinfo(host_.c_str(), service.c_str(), &hints, &found) == 0) {
      ok = found && Connect(found->ai_addr, found->ai_addrlen, &error);
      ::freeaddrinfo(found);
    }
    if (!ok && active_) Deliver({LinkEventKind::SendError});
    return;
  }
  looking_ = true;
  // The callback carries its own number: if look-up 4 is running and a new host starts look-up 6,
  // answer 4 no longer matches and leaves looking_ to the newer one.
  const std::uint64_t lookup = ++lookup_;
  QHostInfo::lookupHost(QString::fromStdString(host_), this,
                        [this, lookup, again](const QHostInfo& info) { LookedUp(info, lookup, again); });
}

void UdpClient::LookedUp(const QHostInfo& info, std::uint64_t lookup, bool again) {
  if (lookup != lookup_) return;  // the address changed meanwhile
  looking_ = false;
  if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
    // A failed second look-up keeps the address that worked.
    if (!again && active_ && fd_ < 0) Deliver({LinkEventKind::SendError});
    return;
  }
  // Addresses are tried in the order given until one connects. Connecting a UDP socket sends
  // nothing, so success does not show that the device answers.
  for (const QHostAddress& a : info.addresses()) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (a.protocol() == QAbstractSocket::IPv4Protocol) {
      auto* in = reinterpret_cast<sockaddr_in*>(&storage);
      in->sin_family = AF_INET;
      in->sin_port = htons(port_);
      in->sin_addr.s_addr = htonl(a.toIPv4Address());
      length = sizeof(sockaddr_in);
    } else if (a.protocol() == QAbstractSocket::IPv6Protocol) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(port_);
      const Q_IPV6ADDR bytes = a.toIPv6Address();
      std::memcpy(&in6->sin6_addr, bytes.c, 16);
      length = sizeof(sockaddr_in6);
    } else {
      continue;
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(&storage);
    // Comparing raw bytes works because the storage is zeroed first and peer_ was copied from the
    // same layout, so unused fields match.
    if (again && fd_ >= 0 && std::vector<unsigned char>(raw, raw + length) == peer_) return;  // unchanged
    std::string error;
    // Connect overwrites fd_ and the notifier, so the old ones must be released first.
    if (again && fd_ >= 0) Close();
    if (Connect(reinterpret_cast<const sockaddr*>(&storage), length, &error)) {
      // A request already sent through the old socket is not sent a second time.
      if (active_ && !sent_) SendNow();
      return;
    }
  }
  if (active_ && fd_ < 0) Deliver({LinkEventKind::SendError});
}

// Expects no open socket. The members are set only once the connect has succeeded, so a failure
// leaves them untouched. A connected socket receives from this peer alone and gets its
// port-unreachable errors.
bool UdpClient::Connect(const sockaddr* address, unsigned length, std::string* error) {
  const int fd = ::socket(address->sa_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (::connect(fd, address, length) != 0) {
    *error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  const auto* raw = reinterpret_cast<const unsigned char*>(address);
  peer_.assign(raw, raw + length);
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Readable(); });
  return true;
}

void UdpClient::SendNow() {
  // Set before sending, because a failure calls Deliver and the sink may start another request
  // that sets this flag for itself.
  sent_ = true;
  if (::send(fd_, request_.data(), request_.size(), 0) >= 0) return;
  if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // lost like any datagram: the time-out ends it
  Deliver({LinkEventKind::SendError});
}

void UdpClient::Readable() {
  std::array<std::uint8_t, kReceiveBufferSize> buffer{};
  // At most 64 reads per signal let the event loop go on under a flood; the notifier fires again
  // for the rest. fd_ is tested each round because the sink may close or replace the socket.
  for (int i = 0; i < 64 && fd_ >= 0; ++i) {
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EINTR) continue;
      // An unreachable port and the like, reported for the latest request.
      if (active_) Deliver({LinkEventKind::SocketError});
      continue;
    }
    // The bytes lie in the local buffer, so the sink must copy what it wants to keep. An empty
    // datagram is delivered too, with size 0.
    if (active_) Deliver({LinkEventKind::Datagram, true, buffer.data(), std::size_t(n)});
  }
}

// ---- Blocking use, for test tools

void UdpClient::Send(const std::string& host, std::uint16_t port, const std::uint8_t* data, std::size_t size) {
  Cancel();
  Close();
  // Forgetting the host makes a later Start for a named host resolve and connect anew.
  host_.clear();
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
    // Left blocking and without a notifier; replies wait in the socket until Receive fetches them.
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) { lastError = std::strerror(errno); continue; }
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) { fd_ = fd; break; }
    lastError = std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  if (fd_ < 0) throw LinkError("cannot reach " + host + ": " + lastError);
  if (::send(fd_, data, size, 0) < 0) {
    // The message is taken before Close, which may change errno.
    const std::string error = std::strerror(errno);
    Close();
    throw LinkError("send to " + host + " failed: " + error);
  }
}

int UdpClient::Receive(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) {
  if (fd_ < 0) return 0;
  using Clock = std::chrono::steady_clock;
  // One fixed deadline, so interrupted waits do not lengthen the total. The steady clock ignores
  // changes to the system time.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // With a time-out of 0 this returns before the socket is looked at. A result of 0 can also
    // mean an empty datagram.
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
    // Readiness can prove false, for instance when the kernel discards a damaged datagram, so the
    // wait resumes with the time left.
    if (errno == EINTR || errno == EAGAIN) continue;
    throw LinkError(std::string("receive failed: ") + std::strerror(errno));
  }
}
