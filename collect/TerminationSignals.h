#pragma once
// SIGTERM and SIGINT as a Qt signal: the handler only writes a byte into a
// pipe, whose reading end a socket notifier watches on the main thread.

#include <QObject>
#include <QSocketNotifier>
#include <memory>

class TerminationSignals final : public QObject {
  Q_OBJECT
 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

 signals:
  void requested(int signalNumber);

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};
