#pragma once
// The exchange with the logger, driven by the event loop: the request goes out
// as one UDP datagram; its reply, the 1200 ms time-out or a socket error comes
// back later as an event; a bad reply is asked for again from the handler that
// got it; then the exchange ends and what waited behind it runs. No thread
// ever waits for the logger.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "ExchangeStep.h"

inline constexpr int kReplyTimeoutMs = 1200;

// A send or receive failure of the transport.
class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One thing that happened to a pending request.
struct LinkEvent {
  LinkEventKind kind = LinkEventKind::TimeOut;
  bool fromLogger = true;  // a datagram from the logger's address and port
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
using LinkEventSink = std::function<void(const LinkEvent&)>;

// The link to the logger. The real one is UdpClient (events from the event
// loop); the tests' in-memory loggers implement Send and Receive only, and
// their replies arrive at once.
class DatagramTransport {
 public:
  virtual ~DatagramTransport() = default;
  // Sends one datagram to host:port; throws LinkError when that fails.
  virtual void Send(const std::string& host, std::uint16_t port, const std::uint8_t* data,
                    std::size_t size) = 0;
  // Receives one datagram from the peer of the last Send; 0 when none came
  // within timeoutMs. Throws LinkError on a socket failure.
  virtual int Receive(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) = 0;

  // Sends a request and reports what follows to `sink` until Cancel: every
  // datagram, or the time-out, or an error. The default sends and receives at
  // once.
  virtual void Start(const std::string& host, std::uint16_t port, const std::uint8_t* data, std::size_t size,
                     int timeoutMs, LinkEventSink sink);
  // The exchange is over: no more events, later datagrams are dropped.
  virtual void Cancel() {}
  // Looks the logger's host name up again (a changed DHCP lease); never waits.
  virtual void ResolveAgain() {}
};

// The logger's address (the text of the address field) and port, read at the
// start of every exchange.
extern std::string LoggerAddress;
extern std::uint16_t LoggerPort;

// The transport used by the exchange; the UDP client unless replaced.
DatagramTransport& Transport();
void SetTransport(DatagramTransport* transport);  // nullptr restores the UDP client

// Window actions of a connection failure; the main window fills this in.
extern std::function<void()> ConnectionFailedHook;
// How often ConnectionFailed has run, for the renderer's report and for tests.
extern int ConnectionFailures;
void ConnectionFailed();

using ExchangeDone = std::function<void(ExchangeResult)>;

// Starts the exchange for RequestFrame as it stands. `store` false checks the
// reply without storing it (a probe; ReplyArea still holds it). `done` runs
// when the exchange ends, before anything that waited behind it.
void StartExchange(bool store, ExchangeDone done);
bool ExchangePending();
// Completes the checksum of RequestFrame and starts its exchange; a rejected
// reply is asked for again, at most kMaxResends times in a row.
void SendRequest(ExchangeDone done = {});
// A new address: the pending exchange ends as unanswered, its reply dropped.
void DropPendingExchange();

// Runs `job` now when no exchange is pending and nothing waits, else queues
// it behind the pending exchange, in order. Everything that touches the link
// or the image goes through here.
void RunOnLink(std::function<void()> job);
// Queued jobs, for tests.
std::size_t LinkJobsWaiting();

// For one-shot programs without an event loop of their own (the renderer's
// poll) and tests: the exchange for RequestFrame, waited for in a local event
// loop. Never from a handler of the window or the service.
ExchangeResult SendRequestAndWait();
