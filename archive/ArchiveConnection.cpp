/*
 * Holds one named Qt connection and runs SQL on it in three ways: Run keeps no statement for
 * later, Exec keeps prepared writes and their last values, Read keeps prepared reads. All three
 * throw ArchiveFailure, which Transaction catches to roll back, try again when another writer was
 * in the way, or turn into a one-line reason. The kept statements belong to the connection, so
 * they must be gone before it is removed.
 */
#include "ArchiveConnection.h"

#include <QSqlRecord>
#include <atomic>

QString GermanArchiveReason(const QString& reason) {
  struct Known {
    const char* english;
    const char* german;
  };
  // The first match wins and the text is lowered before the search, so entries must be lower case.
  // "attempt to write a readonly database" becomes "schreibgeschützt".
  static constexpr Known kKnown[] = {
      {"database is locked", "von einem anderen Programm gesperrt"},
      {"readonly database", "schreibgeschützt"},
      {"read-only", "schreibgeschützt"},
      {"disk is full", "der Datenträger ist voll"},
      {"no space left", "der Datenträger ist voll"},
      {"not a database", "keine Archivdatenbank"},
      {"malformed", "die Datei ist beschädigt"},
      {"unable to open database file", "die Datei kann nicht geöffnet werden"},
      {"disk i/o error", "Lese- oder Schreibfehler des Datenträgers"},
      {"password authentication failed", "die Anmeldung am Datenbankserver wurde abgelehnt"},
      {"connection refused", "der Datenbankserver ist nicht erreichbar"},
      {"could not connect", "der Datenbankserver ist nicht erreichbar"},
      {"server closed the connection", "der Datenbankserver hat die Verbindung beendet"},
      {"no connection to the server", "keine Verbindung zum Datenbankserver"},
      {"terminating connection", "der Datenbankserver hat die Verbindung beendet"},
      {"timeout expired", "der Datenbankserver antwortet nicht"},
      // Rows of a month whose partition was dropped or detached meanwhile.
      {"no partition of relation", "für den Monat dieser Zeilen hat das Archiv keine Partition mehr"},
  };
  const QString lower = reason.toLower();
  for (const Known& k : kKnown)
    if (lower.contains(QLatin1String(k.english))) return QString::fromUtf8(k.german);
  return reason;
}

namespace {
// Qt's connection names are shared by the whole process and connections may be made in several
// threads, so the count is atomic.
std::atomic<int> connectionCount{0};

// The type must match too, as QVariant finds int 1 and double 1.0 equal; two nulls of one type are
// the same without comparing contents.
bool SameValue(const QVariant& a, const QVariant& b) {
  return a.isNull() == b.isNull() && a.metaType() == b.metaType() && (a.isNull() || a == b);
}
}  // namespace

bool IsArchiveBusy(const QSqlError& e) {
  const QString code = e.nativeErrorCode();
  return code == QLatin1String("5") || code == QLatin1String("6") || code == QLatin1String("40P01") ||
         code == QLatin1String("40001") || code == QLatin1String("55P03");
}

QString ArchiveFailureReason(const QSqlError& e) {
  // One line: the server's messages may span several.
  QString text = e.databaseText().simplified();
  if (text.isEmpty()) text = e.driverText().simplified();
  return text.isEmpty() ? QStringLiteral("unbekannter Fehler") : GermanArchiveReason(text);
}

std::unique_ptr<ArchiveConnection> ArchiveConnection::Open(const QString& target, bool readOnly, QString* error) {
  std::unique_ptr<ArchiveConnection> c(new ArchiveConnection);
  c->connection_ = QStringLiteral("quorvan-archive-%1").arg(connectionCount.fetch_add(1));
  c->readOnly_ = readOnly;
  c->file_ = target;
  c->dialect_ = &SqlDialect::Of(target);
  QString why = c->dialect_->Connect(c->connection_, target, readOnly);
  // SetUp needs the open connection, so it runs only when Connect gave no reason. On failure c's
  // destructor closes and removes what was opened.
  if (why.isEmpty()) why = c->dialect_->SetUp(*c, target, readOnly);
  if (why.isEmpty()) return c;
  if (error) *error = why;
  return nullptr;
}

std::unique_ptr<ArchiveConnection> ArchiveConnection::Aside(const ArchiveConnection& of) {
  std::unique_ptr<ArchiveConnection> c(new ArchiveConnection);
  c->connection_ = QStringLiteral("quorvan-archive-%1").arg(connectionCount.fetch_add(1));
  c->readOnly_ = of.readOnly_;
  c->file_ = of.file_;
  c->dialect_ = of.dialect_;
  // Cloned by name, because the other connection's object belongs to its own thread. The clone
  // starts closed.
  QSqlDatabase db = QSqlDatabase::cloneDatabase(of.connection_, c->connection_);
  if (!db.open()) return nullptr;
  return c;
}

ArchiveConnection::~ArchiveConnection() {
  reads_.clear();
  lastBound_.clear();
  prepared_.clear();
  {
    // This handle must go out of scope before removeDatabase, or Qt still counts the connection as
    // in use.
    QSqlDatabase d = Database();
    if (d.isValid()) d.close();
  }
  QSqlDatabase::removeDatabase(connection_);
}

QSqlQuery ArchiveConnection::Run(const QString& sql, const QVariantList& values) {
  QSqlQuery q(Database());
  q.setForwardOnly(true);
  if (values.isEmpty()) {  // statements without values (BEGIN, PRAGMA...) cannot all be prepared
    if (!q.exec(sql)) throw ArchiveFailure{q.lastError(), sql};
    return q;
  }
  if (!q.prepare(sql)) throw ArchiveFailure{q.lastError(), sql};
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) throw ArchiveFailure{q.lastError(), sql};
  return q;
}

QSqlQuery& ArchiveConnection::Prepared(const QString& sql) {
  // Multi-row statements come in many lengths: the cache stays bounded.
  if (prepared_.size() >= kPreparedStatements && !prepared_.count(sql)) {
    // lastBound_ is keyed by the query's address. A new query may get a freed address, and old
    // values left there would make Exec skip binding them.
    lastBound_.clear();
    prepared_.clear();
  }
  auto& q = prepared_[sql];
  if (!q) {
    q = std::make_unique<QSqlQuery>(Database());
    if (!q->prepare(sql)) {
      const QSqlError e = q->lastError();
      // An empty entry stays in the map, so the next call prepares the statement again.
      q.reset();
      throw ArchiveFailure{e, sql};
    }
  }
  return *q;
}

void ArchiveConnection::Exec(const QString& sql, const QVariantList& values) {
  QSqlQuery& q = Prepared(sql);
  // A prepared statement keeps its values between runs: binding only those
  // that changed makes bulk writes (a night of zeros, one plant's name) cheap.
  QVariantList& bound = lastBound_[&q];
  // After a run with (5, 0), the values (7, 0) bind only index 0.
  for (int i = 0; i < values.size(); ++i) {
    if (i < bound.size() && SameValue(bound[i], values[i])) continue;
    q.bindValue(i, values[i]);
  }
  bound = values;
  if (!q.exec()) {
    // After a failure nothing counts as bound, so the next run binds every value again.
    bound.clear();
    throw ArchiveFailure{q.lastError(), sql};
  }
}

QSqlQuery ArchiveConnection::Read(const QString& sql, const QVariantList& values) {
  auto& q = reads_[sql];
  if (!q) {
    q = std::make_unique<QSqlQuery>(Database());
    q->setForwardOnly(true);
    if (!q->prepare(sql)) {
      const QSqlError e = q->lastError();
      q.reset();
      throw ArchiveFailure{e, sql};
    }
  }
  for (int i = 0; i < values.size(); ++i) q->bindValue(i, values[i]);
  if (!q->exec()) throw ArchiveFailure{q->lastError(), sql};
  // The copy shares its result with the kept query: running the same SQL again ends the rows still
  // being read here.
  return *q;
}

ArchiveReads::~ArchiveReads() { c_.EndReads(); }

bool ArchiveConnection::Execute(const std::vector<Statement>& statements, std::vector<QVariantList>* rows,
                                QString* error) {
  if (readOnly_) {
    if (error) *error = QStringLiteral("Das Archiv ist nur zum Lesen geöffnet");
    return false;
  }
  std::vector<QVariantList> result;
  const bool ok = Transaction(
      [&] {
        // Transaction may call this twice; rows of the rolled-back attempt must not stay.
        result.clear();
        for (const Statement& s : statements) {
          QSqlQuery q = Run(s.sql, s.values);
          if (&s != &statements.back() || !rows) continue;
          while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i) row << q.value(i);
            result.push_back(std::move(row));
          }
        }
      },
      error);
  // The caller's rows change only after the commit.
  if (ok && rows) *rows = std::move(result);
  return ok;
}

void ArchiveConnection::Begin() { Run(dialect_->Begin()); }

void ArchiveConnection::Rollback() {
  QSqlQuery q(Database());
  // Not through Run: a throw here, inside Transaction's catch, would escape it and hide the first
  // error.
  q.exec(QStringLiteral("ROLLBACK"));
}
