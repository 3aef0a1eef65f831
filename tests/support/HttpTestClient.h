#pragma once
// A plain blocking HTTP client for the web view's tests. It runs on a thread
// of its own while the test's thread keeps the Qt event loop (and so the
// server) going.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct HttpReply {
  int status = 0;                               // 0: no answer (closed or timed out)
  std::map<std::string, std::string> headers;   // names in lower case
  std::string body;
  bool closed = false;                          // the server said it closes after the answer

  std::string Header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// A connection to host:port. Every call blocks for at most `timeout`.
class HttpTestConnection {
 public:
  // From `from` (a loopback address) when given, else from any.
  HttpTestConnection(const std::string& host, std::uint16_t port, const std::string& from = {});
  ~HttpTestConnection();
  bool Connected() const { return fd_ >= 0; }
  void Send(const std::string& bytes);
  // Sends our end of data (as `nc -N` does); the answer can still be read.
  void HalfClose();
  // One answer; `head` when it answers HEAD (no body follows).
  HttpReply Read(bool head = false, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // True when the server closed the connection within the time.
  bool WaitClosed(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  std::string pending_;
};

// Runs `work` on another thread and the Qt event loop here until it ends.
void RunBesideEventLoop(const std::function<void()>& work);

// One request on a fresh connection: "GET /x" gives a GET of /x.
HttpReply Fetch(const std::string& host, std::uint16_t port, const std::string& method, const std::string& target);
// The whole raw request as given.
HttpReply FetchRaw(const std::string& host, std::uint16_t port, const std::string& request, bool head = false);
