#include "HttpServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <optional>


namespace {
// Received bytes kept beyond the head being read: past this the
// kernel holds further data back, so a flood costs the service nothing.
constexpr qint64 kReadBufferSize = 64 * 1024;
// Answers not yet taken by the client; past this no further request is read.
constexpr qint64 kWriteBacklog = 1024 * 1024;
// After a refusal the rest of what the client sends is read and dropped this
// long, so the answer is not lost to a reset.
constexpr int kLingerMs = 2000;
}  // namespace

// One client on its descriptor: reads request heads, answers them in order,
// keeps the limits. The client's end of data (a half-close) still gets the
// answers to what it sent before; then the connection closes.
class HttpServer::Connection final : public QObject {
 public:
  enum class Start { Serve, Wait, Refuse };
  Connection(HttpServer& server, int fd, QHostAddress peer, Start start)
      : QObject(&server), server_(server), fd_(fd), peer_(std::move(peer)),
        reader_(fd, QSocketNotifier::Read), writer_(fd, QSocketNotifier::Write) {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // Answers go out at once: no waiting for the client's acknowledgement of the last one.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    writer_.setEnabled(false);
    connect(&reader_, &QSocketNotifier::activated, this, [this] { Readable(); });
    connect(&writer_, &QSocketNotifier::activated, this, [this] { Flush(); });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { Expired(); });
    deadline_.start(kHttpRequestTimeoutMs);
    if (start == Start::Serve) {
      Serve();
    } else if (start == Start::Wait) {
      // Over its address's share: it waits, unread, for one of that address's to end.
      reader_.setEnabled(false);
      server_.waiting_.push_back(this);
      // Longer than a kept-alive connection of its address may sit idle, so
      // the slot such a one frees comes before this gives up.
      deadline_.start(kHttpWaitForSlotMs);
    } else {
      waitingSlot_ = false;
      Refuse();
    }
  }
  const QHostAddress& Peer() const { return peer_; }
  bool Waiting() const { return waitingSlot_; }

  // Takes a slot of the served connections.
  void Serve() {
    waitingSlot_ = false;
    counted_ = true;
    server_.connections_.push_back(peer_);
    reader_.setEnabled(true);
    deadline_.start(kHttpRequestTimeoutMs);
  }
  // Also when the server goes first: then only the descriptor is closed.
  ~Connection() override {
    if (!gone_) ::close(fd_);
  }

 private:
  void Readable() {
    if (gone_) return;
    char chunk[16 * 1024];
    while (in_.size() < kReadBufferSize) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        if (!closing_) in_.append(chunk, n);  // lingering: what still comes is dropped
        continue;
      }
      if (n == 0) {
        peerDone_ = true;  // the client sends nothing more; it may still read
        reader_.setEnabled(false);
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        Drop();
        return;
      }
      break;
    }
    // A full buffer: the kernel holds the rest back until a request is taken.
    if (in_.size() >= kReadBufferSize) reader_.setEnabled(false);
    Process();
  }

  void Process() {
    if (gone_) return;
    if (!closing_ && !busy_ && !processing_) {
      processing_ = true;
      while (!busy_ && !closing_ && !gone_ && out_.size() <= kWriteBacklog && !in_.isEmpty()) {
        const HttpParse parse = ParseRequestHead(std::string_view(in_.constData(), std::size_t(in_.size())));
        if (parse.outcome == HttpParse::Incomplete) break;
        if (parse.outcome == HttpParse::Refused) {
          Send(TextResponse(parse.status, parse.reason), false, false);
          break;
        }
        in_.remove(0, qsizetype(parse.consumed));
        if (!peerDone_ && !closing_) reader_.setEnabled(true);
        Dispatch(parse.request);
      }
      processing_ = false;
    }
    Settle();
  }

  void Dispatch(const HttpRequest& request) {
    // A body is never read; the connection ends after the answer instead.
    // While others of its address wait, it ends after its answer and hands its slot on.
    const bool keepAlive = request.keepAlive && !request.hasBody && !server_.Waits(peer_);
    const bool head = request.IsHead();
    if (request.method != "GET" && !head) {
      HttpResponse r = TextResponse(405, "Hier werden nur GET und HEAD beantwortet");
      r.headers.emplace_back("Allow", "GET, HEAD");
      Send(r, false, keepAlive);
      return;
    }
    busy_ = true;
    deadline_.stop();
    QPointer<Connection> self(this);
    HttpResponder respond = [self, head, keepAlive](HttpResponse r) {
      if (!self || self->gone_ || !self->busy_) return;
      self->busy_ = false;
      // Others of its address that came meanwhile wait: hand the slot on.
      self->Send(r, head, keepAlive && !self->server_.Waits(self->peer_));
      if (!self->processing_) self->Process();
    };
    try {
      server_.handler_.Handle(request, respond);
    } catch (const std::exception& e) {
      respond(TextResponse(500, std::string("Interner Fehler: ") + e.what()));
    }
  }

  void Send(const HttpResponse& r, bool head, bool keepAlive) {
    out_ += head ? ResponseHead(r, keepAlive) : ResponseHead(r, keepAlive) + r.body;
    if (!keepAlive) {
      closing_ = true;
      in_.clear();
    }
    deadline_.start(kHttpRequestTimeoutMs);
    Flush();
  }

  void Flush() {
    if (gone_) return;
    while (sent_ < out_.size()) {
      const ssize_t n = ::send(fd_, out_.constData() + sent_, std::size_t(out_.size() - sent_), MSG_NOSIGNAL);
      if (n > 0) {
        sent_ += n;
        deadline_.start(kHttpRequestTimeoutMs);  // the client is taking its answer
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        writer_.setEnabled(true);
        return;
      }
      Drop();  // the client is gone
      return;
    }
    out_.clear();
    sent_ = 0;
    writer_.setEnabled(false);
    if (!busy_ && !processing_) Process();
  }

  // Ends the connection once nothing more is to be answered: after a refusal
  // or a last answer, or when the client sent its end and every request it
  // sent has its answer.
  void Settle() {
    if (gone_ || processing_ || !out_.isEmpty()) return;
    const bool done = closing_ || (peerDone_ && !busy_);
    if (!done) return;
    if (!halfClosed_) {
      halfClosed_ = true;
      ::shutdown(fd_, SHUT_WR);
      // After our end, what the client still sends is read and dropped a
      // while, so the answer is not lost to a reset.
      closing_ = true;
      in_.clear();
      if (!peerDone_) reader_.setEnabled(true);
      deadline_.start(kLingerMs);
    }
    if (peerDone_) Drop();
  }

  void Refuse() {
    HttpResponse r = TextResponse(503, "Zu viele Verbindungen");
    r.headers.emplace_back("Retry-After", "1");
    Send(r, false, false);
  }

  void Expired() {
    if (busy_) return;  // the handler is at work; its answer restarts the clock
    if (waitingSlot_) {
      LeaveQueue();
      Refuse();  // no slot of its address came free in time
      return;
    }
    Drop();
  }

  void LeaveQueue() {
    auto& queue = server_.waiting_;
    queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
    waitingSlot_ = false;
  }

  void Drop() {
    if (gone_) return;
    gone_ = true;
    deadline_.stop();
    reader_.setEnabled(false);
    writer_.setEnabled(false);
    ::close(fd_);
    if (waitingSlot_) LeaveQueue();
    if (counted_) {
      auto& all = server_.connections_;
      const auto it = std::find_if(all.begin(), all.end(), [this](const QHostAddress& a) { return a.isEqual(peer_); });
      if (it != all.end()) all.erase(it);
      server_.SlotFreed(peer_);
    }
    deleteLater();
  }

  HttpServer& server_;
  const int fd_;
  const QHostAddress peer_;
  bool counted_ = false;      // holds one of the served slots
  bool waitingSlot_ = true;   // waits for a slot of its address (until Serve or Refuse)
  QSocketNotifier reader_, writer_;
  QTimer deadline_;
  QByteArray in_, out_;
  qsizetype sent_ = 0;        // bytes of out_ already sent
  bool busy_ = false;        // a request is with the handler
  bool processing_ = false;  // inside Process (an answer given at once must not recurse)
  bool closing_ = false;     // the last answer is given; only draining remains
  bool halfClosed_ = false;  // our end is sent
  bool peerDone_ = false;    // the client's end came
  bool gone_ = false;
};

// Hands each accepted descriptor to the server instead of wrapping it in a QTcpSocket.
class HttpServer::Listener final : public QTcpServer {
 public:
  explicit Listener(HttpServer& server) : QTcpServer(&server), server_(server) {}

 protected:
  void incomingConnection(qintptr descriptor) override { server_.Accept(descriptor); }

 private:
  HttpServer& server_;
};

HttpServer::HttpServer(HttpHandler& handler, QObject* parent)
    : QObject(parent), handler_(handler), server_(new Listener(*this)) {}

HttpServer::~HttpServer() = default;

bool HttpServer::Listen(const std::string& host, std::uint16_t port, QString* error) {
  if (port == 0) {
    *error = QStringLiteral("the web view needs a port");
    return false;
  }
  QHostAddress address;
  if (!address.setAddress(QString::fromStdString(host))) {
    const QHostInfo info = QHostInfo::fromName(QString::fromStdString(host));
    if (info.addresses().isEmpty()) {
      *error = QStringLiteral("cannot resolve \"%1\"").arg(QString::fromStdString(host));
      return false;
    }
    address = info.addresses().first();
  }
  if (!server_->listen(address, port)) {
    *error = QStringLiteral("cannot listen on %1 port %2: %3").arg(QString::fromStdString(host)).arg(port).arg(server_->errorString());
    return false;
  }
  return true;
}

QHostAddress HttpServer::Address() const { return server_->serverAddress(); }

void HttpServer::Accept(qintptr descriptor) {
  const int fd = int(descriptor);
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  QHostAddress address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
    address = QHostAddress(reinterpret_cast<const sockaddr*>(&peer));
  const auto fromThere = std::count_if(connections_.begin(), connections_.end(),
                                       [&](const QHostAddress& a) { return a.isEqual(address); });
  const auto waitingThere = std::count_if(waiting_.begin(), waiting_.end(),
                                          [&](const Connection* c) { return c->Peer().isEqual(address); });
  // The newest over a limit is refused: a full server, or an address over its
  // share with its few waiting places taken (a browser's parallel pictures wait).
  Connection::Start start = Connection::Start::Serve;
  if (int(connections_.size()) >= kMaxHttpConnections) {
    start = Connection::Start::Refuse;
  } else if (fromThere >= kMaxHttpConnectionsPerAddress) {
    start = waitingThere < kMaxHttpWaitingPerAddress && int(waiting_.size()) < kMaxHttpConnections
                ? Connection::Start::Wait
                : Connection::Start::Refuse;
  }
  new Connection(*this, fd, address, start);
}

bool HttpServer::Waits(const QHostAddress& address) const {
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const Connection* c) { return c->Peer().isEqual(address); });
}

void HttpServer::SlotFreed(const QHostAddress& address) {
  const auto next = std::find_if(waiting_.begin(), waiting_.end(),
                                 [&](const Connection* c) { return c->Peer().isEqual(address); });
  if (next == waiting_.end()) return;
  Connection* c = *next;
  waiting_.erase(next);
  c->Serve();
}
