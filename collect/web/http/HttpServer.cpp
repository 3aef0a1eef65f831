#include "HttpServer.h"

#include <sys/socket.h>

#include <QHostInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <exception>
#include <memory>


namespace {
// Received bytes kept by the socket beyond the head being read: past this the
// kernel holds further data back, so a flood costs the service nothing.
constexpr qint64 kReadBufferSize = 64 * 1024;
// Answers not yet taken by the client; past this no further request is read.
constexpr qint64 kWriteBacklog = 1024 * 1024;
// After a refusal the rest of what the client sends is read and dropped this
// long, so the answer is not lost to a reset.
constexpr int kLingerMs = 2000;
}  // namespace

// One client: reads request heads, answers them in order, keeps the limits.
class HttpServer::Connection final : public QObject {
 public:
  Connection(HttpServer& server, QTcpSocket* socket) : QObject(&server), server_(server), socket_(socket) {
    ++server_.connections_;
    socket_->setParent(this);
    socket_->setReadBufferSize(kReadBufferSize);
    // Answers go out at once: no waiting for the client's acknowledgement of the last one.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { Expired(); });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { Process(); });
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] { Written(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { Drop(); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] { Drop(); });
    deadline_.start(kHttpRequestTimeoutMs);
    Process();
  }
  ~Connection() override { --server_.connections_; }

 private:
  void Process() {
    if (gone_) return;
    if (closing_) {
      socket_->readAll();  // lingering: drop what still comes
      return;
    }
    if (busy_ || processing_) return;
    processing_ = true;
    while (!busy_ && !closing_ && !gone_ && socket_->bytesToWrite() <= kWriteBacklog) {
      in_ += socket_->readAll();
      if (in_.isEmpty()) break;
      const HttpParse parse = ParseRequestHead(std::string_view(in_.constData(), std::size_t(in_.size())));
      if (parse.outcome == HttpParse::Incomplete) break;
      if (parse.outcome == HttpParse::Refused) {
        Send(TextResponse(parse.status, parse.reason), false, false);
        break;
      }
      in_.remove(0, qsizetype(parse.consumed));
      Dispatch(parse.request);
    }
    processing_ = false;
  }

  void Dispatch(const HttpRequest& request) {
    // A body is never read; the connection ends after the answer instead.
    const bool keepAlive = request.keepAlive && !request.hasBody;
    const bool head = request.IsHead();
    if (request.method != "GET" && !head) {
      HttpResponse r = TextResponse(405, "only GET and HEAD are served here");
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
      self->Send(r, head, keepAlive);
      if (!self->processing_) self->Process();
    };
    try {
      server_.handler_.Handle(request, respond);
    } catch (const std::exception& e) {
      respond(TextResponse(500, std::string("internal error: ") + e.what()));
    }
  }

  void Send(const HttpResponse& r, bool head, bool keepAlive) {
    socket_->write(head ? ResponseHead(r, keepAlive) : ResponseHead(r, keepAlive) + r.body);
    if (keepAlive) {
      deadline_.start(kHttpRequestTimeoutMs);
    } else {
      closing_ = true;
      in_.clear();
      deadline_.start(kHttpRequestTimeoutMs);
      Written();
    }
  }

  void Written() {
    if (gone_) return;
    if (socket_->bytesToWrite() > 0) {
      deadline_.start(kHttpRequestTimeoutMs);  // the client is taking its answer
      return;
    }
    if (closing_) {
      if (!halfClosed_) {
        halfClosed_ = true;
        ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
        deadline_.start(kLingerMs);
        socket_->readAll();
      }
      return;
    }
    if (!busy_) Process();
  }

  void Expired() {
    if (busy_) return;  // the handler is at work; its answer restarts the clock
    Drop();
  }

  void Drop() {
    if (gone_) return;
    gone_ = true;
    deadline_.stop();
    socket_->abort();
    deleteLater();
  }

  HttpServer& server_;
  QTcpSocket* socket_;
  QTimer deadline_;
  QByteArray in_;
  bool busy_ = false;        // a request is with the handler
  bool processing_ = false;  // inside Process (an answer given at once must not recurse)
  bool closing_ = false;     // the last answer is out; only draining remains
  bool halfClosed_ = false;
  bool gone_ = false;
};

HttpServer::HttpServer(HttpHandler& handler, QObject* parent)
    : QObject(parent), handler_(handler), server_(new QTcpServer(this)) {
  connect(server_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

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
quint16 HttpServer::Port() const { return server_->serverPort(); }

void HttpServer::Accept() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    if (connections_ >= kMaxHttpConnections) {
      // Over the limit: a short refusal, then the socket goes.
      HttpResponse r = TextResponse(503, "too many connections");
      r.headers.emplace_back("Retry-After", "1");
      socket->write(ResponseHead(r, false) + r.body);
      socket->flush();
      socket->disconnectFromHost();
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      QTimer::singleShot(kLingerMs, socket, [socket] { socket->abort(); socket->deleteLater(); });
      continue;
    }
    new Connection(*this, socket);
  }
}
