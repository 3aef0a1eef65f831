#pragma once
// One connection to an archive database: SQLite by file, PostgreSQL by URL
// (postgresql://[USER@]HOST[:PORT]/DBNAME). Runs statements and transactions;
// knows nothing of the tables. Used from one thread.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QThread>
#include <QVariant>
#include <map>
#include <unordered_map>
#include <memory>

// A database's own (English) reason in plain German where it is a common one
// (locked, read-only, disk full, damaged, server gone, login refused);
// other texts pass unchanged.
QString GermanArchiveReason(const QString& reason);

// A statement that failed; thrown by the connection's Run and Exec.
struct ArchiveFailure {
  QSqlError error;
  QString what;
};

// The database's reason for a failure in one line, in German where known.
QString ArchiveFailureReason(const QSqlError& e);
// Another writer held the archive: worth one more try.
bool IsArchiveBusy(const QSqlError& e);

class ArchiveConnection final {
 public:
  // Connects to a file path or URL; null with *error set (plain text) when it
  // cannot. A writable SQLite archive is switched to its WAL journal.
  static std::unique_ptr<ArchiveConnection> Open(const QString& target, bool readOnly, QString* error);
  ~ArchiveConnection();
  ArchiveConnection(const ArchiveConnection&) = delete;
  ArchiveConnection& operator=(const ArchiveConnection&) = delete;

  bool Postgres() const { return postgres_; }
  bool ReadOnly() const { return readOnly_; }
  const QString& File() const { return file_; }  // SQLite
  QSqlDatabase Database() const { return QSqlDatabase::database(connection_, false); }

  // Runs one statement; throws ArchiveFailure on error.
  QSqlQuery Run(const QString& sql, const QVariantList& values = {});
  // Runs a statement prepared once for this connection; throws ArchiveFailure on error.
  void Exec(const QString& sql, const QVariantList& values);

  // Runs `work` in one transaction, once more when another writer held the archive.
  template <class F>
  bool Transaction(F&& work, QString* error) {
    for (int attempt = 1;; ++attempt) {
      bool begun = false;
      try {
        Begin();
        begun = true;
        work();
        Run(QStringLiteral("COMMIT"));
        return true;
      } catch (const ArchiveFailure& f) {
        if (begun) Rollback();
        if (attempt < kWriteAttempts && IsArchiveBusy(f.error)) {
          QThread::msleep(50);
          continue;
        }
        if (error) *error = ArchiveFailureReason(f.error);
        return false;
      }
    }
  }

 private:
  static constexpr int kWriteAttempts = 2;
  static constexpr std::size_t kPreparedStatements = 200;
  ArchiveConnection() = default;
  QSqlQuery& Prepared(const QString& sql);
  void Begin();
  void Rollback();

  QString connection_;
  bool postgres_ = false;
  bool readOnly_ = false;
  QString file_;
  std::unordered_map<QString, std::unique_ptr<QSqlQuery>> prepared_;
  std::map<const QSqlQuery*, QVariantList> lastBound_;  // per prepared statement
};
