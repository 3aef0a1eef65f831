#include "Relay.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>

namespace {
QList<Subnet> AllowedNets(const QHostAddress& own, const QStringList& allow) {
  QList<Subnet> nets;
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
    for (const QNetworkAddressEntry& e : i.addressEntries())
      if (e.ip().isEqual(own) && e.prefixLength() >= 0) nets.append({e.ip(), e.prefixLength()});
  for (const QString& cidr : allow) nets.append(QHostAddress::parseSubnet(cidr));
  return nets;
}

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
  QObject::connect(&socket_, &QUdpSocket::readyRead, this, [this] { Readable(); });
}

bool Relay::Listen(QString* error) {
  const QHostAddress address = AddressOf(listen_.host);
  if (address.isNull()) {
    *error = "--relay: no such address \"" + QString::fromStdString(listen_.host) + "\"";
    return false;
  }
  if (!socket_.bind(address, listen_.port)) {
    *error = "--relay: cannot listen on " + QString::fromStdString(listen_.host) + ":" +
             QString::number(listen_.port) + ": " + socket_.errorString();
    return false;
  }
  return true;
}

void Relay::Readable() {
  if (loggerProblem) policy_.SetLoggerProblem(loggerProblem());
  // A bounded batch per event, so a flood cannot hold the service's thread.
  for (int i = 0; i < 256 && socket_.hasPendingDatagrams(); ++i) {
    const QNetworkDatagram d = socket_.receiveDatagram(64);
    if (!d.isValid()) continue;
    const QByteArray bytes = d.data();
    const std::vector<std::uint8_t> reply =
        policy_.Answer({d.senderAddress(), std::uint16_t(d.senderPort())},
                       reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()),
                       RelayPolicy::Clock::now());
    if (reply.empty()) continue;
    socket_.writeDatagram(reinterpret_cast<const char*>(reply.data()), qint64(reply.size()), d.senderAddress(),
                          quint16(d.senderPort()));
    ++answers_;
  }
  if (socket_.hasPendingDatagrams()) QMetaObject::invokeMethod(this, [this] { Readable(); }, Qt::QueuedConnection);
}
