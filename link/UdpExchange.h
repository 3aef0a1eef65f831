#pragma once
// One synchronous exchange with the logger: send the request as one UDP
// datagram, wait up to 1200 ms for one datagram in answer, decode it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

inline constexpr int kReplyTimeoutMs = 1200;

// A send or receive failure of the transport.
class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Send one datagram, receive one with a time-out. The real one is UdpClient;
// tests put an in-memory fake in its place.
class DatagramTransport {
 public:
  virtual ~DatagramTransport() = default;
  // Sends one datagram to host:port; throws LinkError when that fails
  // (including a host text that is no address and does not resolve).
  virtual void Send(const std::string& host, std::uint16_t port, const std::uint8_t* data,
                    std::size_t size) = 0;
  // Receives one datagram from the peer of the last Send into buffer; returns
  // its length (at most capacity), 0 when none came within timeoutMs or no
  // peer is set. Throws LinkError on a socket failure.
  virtual int Receive(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) = 0;
};

// The logger's address (the text of the address field) and port, read at the
// start of every exchange.
extern std::string LoggerAddress;
extern std::uint16_t LoggerPort;

// The transport used by ExchangeBlock; the UDP client unless replaced.
DatagramTransport& Transport();
void SetTransport(DatagramTransport* transport);  // nullptr restores the UDP client

// Window actions of a connection failure; the main window fills this in.
extern std::function<void()> ConnectionFailedHook;
// How often ConnectionFailed has run, for the renderer's report and for tests.
extern int ConnectionFailures;

enum class ExchangeResult { NoAnswer, Stored, Ignored, Rejected, ReceiveFailed };

// One exchange for the current RequestFrame. Rejected asks the caller
// (SendRequest) to resend.
ExchangeResult ExchangeBlock();
void ConnectionFailed();
