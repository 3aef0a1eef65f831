#include "ArchiveConnection.h"

#include <QFileInfo>
#include <QUrl>
#include <atomic>

#include "ArchiveTarget.h"

QString GermanArchiveReason(const QString& reason) {
  struct Known {
    const char* english;
    const char* german;
  };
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
constexpr int kBusyTimeoutMs = 1000;
constexpr int kConnectTimeoutS = 3;

std::atomic<int> connectionCount{0};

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
  const auto fail = [&](const QString& text) -> std::unique_ptr<ArchiveConnection> {
    if (error) *error = text;
    return nullptr;
  };
  const bool url = IsPostgresUrl(target);
  if (url) {
    const QUrl u(target, QUrl::StrictMode);
    if (!PostgresUrlWellFormed(target))
      return fail(QStringLiteral("Ungültige Archiv-URL, erwartet postgresql://[BENUTZER@]HOST[:PORT]/DATENBANK"));
    if (!u.password().isEmpty())
      return fail(QStringLiteral("Kein Passwort in der Archiv-URL: es kommt aus PGPASSWORD oder ~/.pgpass"));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
      return fail(QStringLiteral("Der PostgreSQL-Treiber von Qt (QPSQL) ist nicht installiert"));
    c->postgres_ = true;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), c->connection_);
    db.setHostName(u.host());
    if (u.port() > 0) db.setPort(u.port());
    if (!u.userName().isEmpty()) db.setUserName(u.userName());
    db.setDatabaseName(u.path().mid(1));
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=quorvan").arg(kConnectTimeoutS));
    if (!db.open()) return fail(QStringLiteral("Archiv %1 nicht erreichbar: %2").arg(target, ArchiveFailureReason(db.lastError())));
    try {
      if (readOnly) c->Run(QStringLiteral("SET default_transaction_read_only = on"));
    } catch (const ArchiveFailure& f) {
      return fail(ArchiveFailureReason(f.error));
    }
  } else {
    if (target.isEmpty()) return fail(QStringLiteral("Kein Archiv angegeben"));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
      return fail(QStringLiteral("Der SQLite-Treiber von Qt (QSQLITE) ist nicht installiert"));
    const QFileInfo info(target);
    if (readOnly && !info.exists()) return fail(QStringLiteral("Archiv %1 gibt es nicht").arg(target));
    if (info.exists() && !info.isFile()) return fail(QStringLiteral("%1 ist keine Datei").arg(target));
    c->file_ = target;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c->connection_);
    db.setDatabaseName(target);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1%2")
                             .arg(kBusyTimeoutMs)
                             .arg(readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
    if (!db.open()) return fail(QStringLiteral("Archiv %1 kann nicht geöffnet werden: %2").arg(target, ArchiveFailureReason(db.lastError())));
    if (!readOnly) {
      try {
        c->Run(QStringLiteral("PRAGMA journal_mode=WAL"));
        c->Run(QStringLiteral("PRAGMA synchronous=NORMAL"));
      } catch (const ArchiveFailure& f) {
        return fail(QStringLiteral("Archiv %1 kann nicht geöffnet werden: %2").arg(target, ArchiveFailureReason(f.error)));
      }
    }
  }
  return c;
}

ArchiveConnection::~ArchiveConnection() {
  lastBound_.clear();
  prepared_.clear();
  {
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
    lastBound_.clear();
    prepared_.clear();
  }
  auto& q = prepared_[sql];
  if (!q) {
    q = std::make_unique<QSqlQuery>(Database());
    if (!q->prepare(sql)) {
      const QSqlError e = q->lastError();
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
  for (int i = 0; i < values.size(); ++i) {
    if (i < bound.size() && SameValue(bound[i], values[i])) continue;
    q.bindValue(i, values[i]);
  }
  bound = values;
  if (!q.exec()) {
    bound.clear();
    throw ArchiveFailure{q.lastError(), sql};
  }
}

void ArchiveConnection::Begin() { Run(postgres_ ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")); }

void ArchiveConnection::Rollback() {
  QSqlQuery q(Database());
  q.exec(QStringLiteral("ROLLBACK"));
}
