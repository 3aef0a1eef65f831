#pragma once
// Messages to the owner waiting in the archive until they are delivered, and
// what the latest message of each problem said. Used from one thread, over
// a store opened there.

#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ArchiveStore.h"

struct OutgoingMessage {
  QString id;        // the same for each way of delivery of one message
  QString channel;   // "mail" or "push"
  qint64 createdMs = 0;  // ms since 1970
  QString subject;
  QString body;
  bool urgent = false;
  QString tags;
  QString attachmentName;
  QByteArray attachment;
  int attempts = 0;
  qint64 nextTryMs = 0;
};

struct ReportedState {
  bool problem = false;
  std::optional<qint64> sentAtMs;
};

class OutgoingMessages {
 public:
  OutgoingMessages(ArchiveStore& store, QString plant) : store_(store), plant_(std::move(plant)) {}

  // The rows of one message and, when given, what it tells of its problem, in
  // one transaction: a problem is archived as told only with its message.
  bool Keep(const std::vector<OutgoingMessage>& rows, const std::optional<std::pair<QString, ReportedState>>& told,
            QString* error);
  // Every waiting message of the plant, oldest first; none with *error.
  // A text column left NULL by an older program reads as empty.
  std::optional<std::vector<OutgoingMessage>> All(QString* error);
  bool Remove(const QString& id, const QString& channel, QString* error);
  bool Postpone(const QString& id, const QString& channel, int attempts, qint64 nextTryMs, QString* error);

  std::optional<std::map<QString, ReportedState>> Reported(QString* error);

 private:
  ArchiveStore& store_;
  QString plant_;
};
