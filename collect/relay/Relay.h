#pragma once
// The relay's socket: one UDP socket on the given address; every datagram is
// answered (or not) by RelayPolicy, from the service's own thread without
// ever waiting. Nothing a viewer sends reaches the logger.

#include <QObject>
#include <QUdpSocket>
#include <functional>
#include <memory>

#include "CollectOptions.h"
#include "RelayPolicy.h"

class Relay final : public QObject {
 public:
  // Allowed besides loopback: the subnets of the interface holding `host`,
  // and `allow`.
  Relay(const HostAndPort& listen, const QStringList& allow, QObject* parent = nullptr);
  bool Listen(QString* error);
  RelayPolicy& Policy() { return policy_; }
  long Answers() const { return answers_; }
  // Whether the service's logger problem is on; asked before each batch.
  std::function<bool()> loggerProblem;

 private:
  void Readable();

  HostAndPort listen_;
  RelayPolicy policy_;
  QUdpSocket socket_;
  long answers_ = 0;
};
