/*
 * Serves the relay's datagrams over one UDP socket from the event loop. Listen opens the socket
 * and starts the watch; from then on Readable takes datagrams in batches, hands each to policy_
 * and sends back what it returns. Readable has three callers: the socket's signal, continue_ and
 * Watch. Open serves the first start and every later replacement of the socket.
 */
#include "Relay.h"

#include <poll.h>

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>

namespace {
// Datagrams read per turn of the event loop; the rest wait for the next turn,
// so a flood cannot hold the service's thread.
constexpr int kBatch = 512;
// Longer than any request: a longer datagram is read truncated and refused.
constexpr qint64 kMaxDatagram = 64;
constexpr int kWatchMs = 1000;

QList<Subnet> AllowedNets(const QHostAddress& own, const QStringList& allow) {
  QList<Subnet> nets;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
    for (const QNetworkAddressEntry& e : i.addressEntries())
      if (e.ip().isEqual(own) && e.prefixLength() >= 0) nets.append({e.ip(), e.prefixLength()});
  for (const QString& cidr : allow) nets.append(QHostAddress::parseSubnet(cidr));
  return nets;
}

// A literal address needs no lookup; a name blocks the calling thread until the resolver answers.
// No result gives a null address, which Open reports as its error.
QHostAddress AddressOf(const std::string& host) {
  const QHostAddress literal(QString::fromStdString(host));
  if (!literal.isNull()) return literal;
  // Looked up once at start, before anything is served.
  const QHostInfo info = QHostInfo::fromName(QString::fromStdString(host));
  return info.addresses().isEmpty() ? QHostAddress() : info.addresses().first();
}
}  // namespace

Relay::Relay(const HostAndPort& listen, const QStringList& allow, QObject* parent)
    : QObject(parent), listen_(listen), policy_(AllowedNets(AddressOf(listen.host), allow)) {
  continue_.setSingleShot(true);
  continue_.setInterval(0);
  connect(&continue_, &QTimer::timeout, this, [this] { Readable(); });
  watch_.setInterval(kWatchMs);
  connect(&watch_, &QTimer::timeout, this, [this] { Watch(); });
}

Relay::~Relay() = default;

bool Relay::Listen(QString* error) {
  if (!Open(error)) return false;
  watch_.start();
  return true;
}

bool Relay::Open(QString* error) {
  continue_.stop();
  // Replacing the object closes the old socket before the bind below, which could otherwise find
  // the port still taken by it.
  socket_ = std::make_unique<QUdpSocket>();
  connect(socket_.get(), &QUdpSocket::readyRead, this, [this] { Readable(); });
  watchState_.Handled(RelayWatch::Clock::now());
  const QHostAddress address = AddressOf(listen_.host);
  if (address.isNull()) {
    *error = "--relay: no such address \"" + QString::fromStdString(listen_.host) + "\"";
    return false;
  }
  if (!socket_->bind(address, listen_.port)) {
    *error = "--relay: cannot listen on " + QString::fromStdString(listen_.host) + ":" +
             QString::number(listen_.port) + ": " + socket_->errorString();
    return false;
  }
  return true;
}

RelayHealth Relay::Health() const {
  return {socket_ && socket_->state() == QAbstractSocket::BoundState, answers_, policy_.Dropped() + sendFailures_};
}

// A zero timeout makes poll return at once. POLLERR counts too, since reading is what clears a
// pending error.
bool Relay::Waiting() const {
  if (!socket_ || socket_->socketDescriptor() < 0) return false;
  pollfd p{int(socket_->socketDescriptor()), POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLERR)) != 0;
}

void Relay::Readable() {
  if (!socket_ || socket_->state() != QAbstractSocket::BoundState) return;
  if (loggerProblem) policy_.SetLoggerProblem(loggerProblem());
  const auto now = RelayPolicy::Clock::now();
  // Invalid reads count too, so the loop ends after 512 in any case. With 600 datagrams waiting,
  // 512 are read now and 88 when continue_ fires.
  int read = 0;
  while (read < kBatch && socket_->hasPendingDatagrams()) {
    const QNetworkDatagram d = socket_->receiveDatagram(kMaxDatagram);
    ++read;
    if (!d.isValid()) continue;
    // Refused datagrams restart the stall clock as well, for they show that the socket still
    // reads; invalid ones do not.
    watchState_.Handled(now);
    const QByteArray bytes = d.data();
    const std::vector<std::uint8_t> reply =
        policy_.Answer({d.senderAddress(), std::uint16_t(d.senderPort())},
                       reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), now);
    if (reply.empty()) continue;
    const qint64 sent = socket_->writeDatagram(reinterpret_cast<const char*>(reply.data()), qint64(reply.size()),
                                               d.senderAddress(), quint16(d.senderPort()));
    if (sent == qint64(reply.size())) {
      ++answers_;
    } else {
      ++sendFailures_;  // the send queue is full: dropped like a lost reply
    }
  }
  // Never left to the readable signal: the next turn of the loop goes on.
  if (read == kBatch) continue_.start();
}

void Relay::Watch() {
  const bool bound = socket_ && socket_->state() == QAbstractSocket::BoundState;
  const bool waiting = Waiting();
  if (!watchState_.Stalled(RelayWatch::Clock::now(), waiting, bound)) {
    if (waiting && !continue_.isActive()) Readable();
    return;
  }
  QString error;
  // A failed reopen leaves the socket unbound, which counts as stalled, so the next tick tries
  // again; the flag keeps that to one message.
  if (Open(&error)) {
    SayLine(reopenFailed_ ? QStringLiteral("relay: listening again")
                          : QStringLiteral("relay: the socket stopped reading; reopened"));
    reopenFailed_ = false;
  } else if (!reopenFailed_) {
    reopenFailed_ = true;
    SayLine("relay: the socket stopped reading and cannot be reopened: " + error);
  }
}
