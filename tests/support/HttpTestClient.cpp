/*
 * Speaks HTTP/1.1 over blocking POSIX sockets and splits the received stream into answers. Bytes
 * gather in pending_ until the header block and then the counted body are there; what is left over
 * stays for the next Read, so several answers on one connection come out in order. A failed
 * connect leaves fd_ at -1, on which Send, HalfClose and Read do nothing. The one-shot fetches put
 * a connection on a second thread while the caller's thread processes Qt events, since a server
 * living there could not answer a blocked caller.
 */
#include "HttpTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

HttpTestConnection::HttpTestConnection(const std::string& host, std::uint16_t port, const std::string& from) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the system picks one and only the source address is fixed.
  if (!from.empty()) {
    sockaddr_in f{};
    f.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &f.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&f), sizeof f);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

HttpTestConnection::~HttpTestConnection() {
  if (fd_ >= 0) ::close(fd_);
}

void HttpTestConnection::Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    // May accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // peer into an error return instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += std::size_t(n);
  }
}

void HttpTestConnection::HalfClose() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

namespace {
// Reads more bytes into `into`; false on close, error or time-out.
bool ReadMore(int fd, std::string& into, std::chrono::steady_clock::time_point until) {
  // The deadline is absolute, so repeated calls share one time budget instead of each starting a
  // new one.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, int(left.count())) <= 0) return false;
  char buffer[65536];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return false;
  into.append(buffer, std::size_t(n));
  return true;
}
}  // namespace

HttpReply HttpTestConnection::Read(bool head, std::chrono::milliseconds timeout) {
  HttpReply reply;
  if (fd_ < 0) return reply;
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::size_t end;
  // On a time-out or close before the blank line, status stays 0 and the partial bytes remain in
  // pending_.
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
    if (!ReadMore(fd_, pending_, until)) return reply;
  const std::string headText = pending_.substr(0, end);
  pending_.erase(0, end + 4);
  std::size_t lineEnd = headText.find("\r\n");
  const std::string statusLine = headText.substr(0, lineEnd);
  // In "HTTP/1.1 200 OK" the code starts at offset 9, giving 200.
  reply.status = std::stoi(statusLine.substr(9, 3));
  while (lineEnd != std::string::npos) {
    const std::size_t next = headText.find("\r\n", lineEnd + 2);
    const std::string line = headText.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
    const std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::tolower((unsigned char)c)); });
    // Skips the colon and one space. For an empty value such as "X:", colon + 2 is 3 but the size
    // is 2, and the minimum keeps substr within range.
    reply.headers[name] = line.substr(std::min(line.size(), colon + 2));
    lineEnd = next;
  }
  // An answer to HEAD may state a content-length without sending a body; waiting for it would run
  // into the time-out.
  const std::size_t length = head || !reply.headers.count("content-length") ? 0 : std::stoul(reply.headers["content-length"]);
  while (pending_.size() < length)
    if (!ReadMore(fd_, pending_, until)) break;
  reply.body = pending_.substr(0, length);
  pending_.erase(0, length);
  reply.closed = reply.headers["connection"] == "close";
  return reply;
}

bool HttpTestConnection::WaitClosed(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // Data still arriving is discarded; end of stream and a reset connection both count as closed.
    if (n <= 0) return true;
  }
}

// Returns only after the work has ended, so it may capture the caller's locals by reference. An
// exception escaping the work would terminate the process, as it leaves a thread function.
void RunBesideEventLoop(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    work();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  t.join();
}

HttpReply FetchRaw(const std::string& host, std::uint16_t port, const std::string& request, bool head) {
  HttpReply reply;
  RunBesideEventLoop([&] {
    HttpTestConnection c(host, port);
    c.Send(request);
    reply = c.Read(head);
  });
  return reply;
}

HttpReply Fetch(const std::string& host, std::uint16_t port, const std::string& method, const std::string& target) {
  return FetchRaw(host, port, method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n", method == "HEAD");
}
