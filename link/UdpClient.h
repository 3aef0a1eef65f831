#pragma once
// The UDP transport: one socket connected to the logger's address and port,
// kept until the address changes, so a datagram from any other sender never
// reaches the exchange and the logger sees one peer for as long as the program
// runs. Replies, the time-out and socket errors arrive as events of the event
// loop; datagrams that arrive while no exchange waits are read and dropped. A
// host name is looked up without blocking.

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "UdpExchange.h"

class QSocketNotifier;
class QHostInfo;

class UdpClient final : public QObject, public DatagramTransport {
 public:
  UdpClient();
  ~UdpClient() override;
  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  // Blocking send and receive on a fresh socket, for test tools only.
  void Send(const std::string& host, std::uint16_t port, const std::uint8_t* data,
            std::size_t size) override;
  int Receive(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override;

  void Start(const std::string& host, std::uint16_t port, const std::uint8_t* data, std::size_t size,
             int timeoutMs, LinkEventSink sink) override;
  void Cancel() override;
  void ResolveAgain() override;

 private:
  void Close();
  void Resolve(bool again);
  void LookedUp(const QHostInfo& info, std::uint64_t lookup, bool again);
  bool Connect(const struct sockaddr* address, unsigned length, std::string* error);
  void SendNow();
  void Readable();
  void Deliver(const LinkEvent& e);

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  QTimer timer_;
  std::string host_;
  std::uint16_t port_ = 0;
  std::vector<unsigned char> peer_;  // the connected sockaddr
  std::uint64_t lookup_ = 0;         // the newest look-up; older results are stale
  bool looking_ = false;
  bool active_ = false;              // an exchange waits for events
  bool sent_ = false;                // its request went out
  std::vector<std::uint8_t> request_;
  LinkEventSink sink_;
};
