#pragma once
// One connection to an archive database: SQLite by file, PostgreSQL by URL
// (postgresql://[USER@]HOST[:PORT]/DBNAME). The one way statements run:
// once, prepared for writes, prepared for reads, in transactions; what
// differs between the databases is asked of its SqlDialect. Knows nothing
// of the tables. Used from one thread.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QThread>
#include <QVariant>
#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

#include "SqlDialect.h"

class ArchiveConnection;
// Ends a connection's reads when it goes, so no unfinished statement holds an old view of the archive.
class ArchiveReads final {
 public:
  explicit ArchiveReads(ArchiveConnection& c) : c_(c) {}
  ~ArchiveReads();
  ArchiveReads(const ArchiveReads&) = delete;
  ArchiveReads& operator=(const ArchiveReads&) = delete;

 private:
  ArchiveConnection& c_;
};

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

  // A second connection to the same archive, for a read in another thread
  // (made and used there); null when the server takes no further one.
  static std::unique_ptr<ArchiveConnection> Aside(const ArchiveConnection& of);

  const SqlDialect& Dialect() const { return *dialect_; }
  bool ReadOnly() const { return readOnly_; }
  const QString& File() const { return file_; }  // SQLite

  // Runs one statement; throws ArchiveFailure on error.
  QSqlQuery Run(const QString& sql, const QVariantList& values = {});
  // Runs a statement prepared once for this connection; throws ArchiveFailure on error.
  void Exec(const QString& sql, const QVariantList& values);
  // Reads by a statement prepared once (on PostgreSQL a prepare is a round
  // trip of its own), forward only; throws ArchiveFailure on error. A
  // statement's rows are read before it runs again.
  QSqlQuery Read(const QString& sql, const QVariantList& values = {});
  // Lets go of the reads' statements, so no unfinished one holds an old view of the archive.
  void EndReads() { reads_.clear(); }

  // Runs statements (fixed text, every outside value bound) in one
  // transaction; the last one's rows go to *rows when given. False with
  // *error when nothing was changed.
  struct Statement {
    QString sql;
    QVariantList values;
  };
  bool Execute(const std::vector<Statement>& statements, std::vector<QVariantList>* rows, QString* error);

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
  QSqlDatabase Database() const { return QSqlDatabase::database(connection_, false); }
  QSqlQuery& Prepared(const QString& sql);
  void Begin();
  void Rollback();

  QString connection_;
  const SqlDialect* dialect_ = nullptr;
  bool readOnly_ = false;
  QString file_;
  std::unordered_map<QString, std::unique_ptr<QSqlQuery>> prepared_;
  std::map<const QSqlQuery*, QVariantList> lastBound_;  // per prepared statement
  std::unordered_map<QString, std::unique_ptr<QSqlQuery>> reads_;
};
