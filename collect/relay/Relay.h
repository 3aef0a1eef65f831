#pragma once
// The relay's socket: one UDP socket on the given address; every datagram is
// answered (or not) by RelayPolicy, from the service's own thread without
// ever waiting. Nothing a viewer sends reaches the logger.
// Reading never depends on the readable signal firing again: a batch that
// leaves datagrams waiting is continued by a timer, and a once-a-second watch
// reads what waits and reopens a socket that stopped reading.

#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <functional>
#include <memory>

#include "CollectOptions.h"
#include "CollectState.h"
#include "Payloads.h"
#include "RelayPolicy.h"
#include "RelayWatch.h"

class Relay final : public QObject {
 public:
  // Allowed besides loopback: the subnets of the interface holding `host`,
  // and `allow`.
  Relay(const HostAndPort& listen, const QStringList& allow, QObject* parent = nullptr);
  ~Relay() override;
  bool Listen(QString* error);
  RelayPolicy& Policy() { return policy_; }
  // For the health payload: listening, answers sent, datagrams dropped.
  RelayHealth Health() const;
  // Whether the service's logger problem is on; asked before each batch.
  std::function<bool()> loggerProblem;

 private:
  bool Open(QString* error);
  void Readable();
  void Watch();
  // Datagrams (or an error) wait in the kernel's queue; asks the descriptor
  // itself, whatever the socket object believes.
  bool Waiting() const;

  HostAndPort listen_;
  RelayPolicy policy_;
  std::unique_ptr<QUdpSocket> socket_;
  QTimer continue_;  // the rest of a batch that left datagrams waiting
  QTimer watch_;
  RelayWatch watchState_;
  bool reopenFailed_ = false;  // said once until it listens again
  long answers_ = 0;
  long sendFailures_ = 0;
};
