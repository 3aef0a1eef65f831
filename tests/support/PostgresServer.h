#pragma once
// A throw-away PostgreSQL server for the archive tests: Debian's postgresql 15
// in a temporary folder, run as an unprivileged user (nobody when the tests
// run as root), listening on one loopback address only, with trust authentication for its
// own test role. Stopped and removed by Stop() or at destruction.

#include <QString>
#include <QTemporaryDir>
#include <memory>

class PostgresServer final {
 public:
  // Listens on `address` (a loopback address of the suite's own).
  explicit PostgresServer(QString address) : address_(std::move(address)) {}
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Starts the server; false with error() set when it cannot.
  bool Start();
  void Stop();
  bool running() const { return running_; }
  const QString& error() const { return error_; }
  int port() const { return port_; }
  const QString& address() const { return address_; }

  // Creates a fresh database and returns its archive URL (empty on failure).
  QString NewDatabase();

 private:
  bool Run(const QStringList& command, int timeoutMs);
  QString address_;
  std::unique_ptr<QTemporaryDir> dir_;
  QString error_;
  int port_ = 0;
  int databases_ = 0;
  bool running_ = false;
};

