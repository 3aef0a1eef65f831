#pragma once
// A small read-only HTTP/1.1 server on the Qt event loop: GET and HEAD only,
// keep-alive, limits on request size, time and connections (16 served at
// once, at most 4 of them for one client address, a few more of it waiting
// for one of its slots, so one host cannot lock out the rest). Nothing
// blocks: a slow or silent client only holds its own connection, never the
// caller. A client that half-closes after its request gets its answer before
// the connection is closed (the sockets are handled on their descriptors:
// Qt's sockets close at the client's end of data).

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HttpRequest.h"
#include "HttpResponse.h"

inline constexpr int kMaxHttpConnections = 16;
inline constexpr int kMaxHttpConnectionsPerAddress = 4;
// Connections of an address over its share that wait for one of its slots
// (up to kHttpWaitForSlotMs) rather than being refused at once: a browser opens six.
inline constexpr int kMaxHttpWaitingPerAddress = 4;
inline constexpr int kHttpRequestTimeoutMs = 10000;
// How long a connection waits for a slot of its address: past the idle time
// of the kept-alive connections that hold the slots.
inline constexpr int kHttpWaitForSlotMs = 3 * kHttpRequestTimeoutMs;

// Hands an answer back; may be called at once or later from the event loop,
// and does nothing once the client has gone.
using HttpResponder = std::function<void(HttpResponse)>;

// Routes a GET (HEAD is answered as GET without the body) to its answer.
class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  virtual void Handle(const HttpRequest& request, HttpResponder respond) = 0;
};

class QTcpServer;

class HttpServer final : public QObject {
 public:
  explicit HttpServer(HttpHandler& handler, QObject* parent = nullptr);
  ~HttpServer() override;

  // Listens on host:port (an address, or a name resolved once now) and on
  // that address only. False with *error saying why.
  bool Listen(const std::string& host, std::uint16_t port, QString* error);
  QHostAddress Address() const;
  int Connections() const { return int(connections_.size()); }

 private:
  class Listener;
  class Connection;
  void Accept(qintptr descriptor);
  // Whether connections of `address` wait for a slot.
  bool Waits(const QHostAddress& address) const;
  // A served connection of `address` ended: its oldest waiting one is served.
  void SlotFreed(const QHostAddress& address);

  HttpHandler& handler_;
  QTcpServer* server_;
  std::vector<QHostAddress> connections_;  // the client address of each connection served
  std::vector<Connection*> waiting_;       // over their address's share, oldest first
};
