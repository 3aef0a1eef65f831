#include "ArchiveStore.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUrl>
#include <QVariant>
#include <atomic>
#include <cmath>
#include <map>
#include <set>

#include "ArchiveSchema.h"
#include "PlantLayout.h"
#include "RecordMap.h"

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
  };
  const QString lower = reason.toLower();
  for (const Known& k : kKnown)
    if (lower.contains(QLatin1String(k.english))) return QString::fromUtf8(k.german);
  return reason;
}

namespace {
constexpr int kBusyTimeoutMs = 1000;
constexpr int kWriteAttempts = 2;
constexpr int kConnectTimeoutS = 3;
// Held while a PostgreSQL archive's tables are created: "qvan" in ASCII.
constexpr qint64 kSchemaLockKey = 0x7176616e;
using namespace PlantLayout;

std::atomic<int> connectionCount{0};

QString Text(const std::string& s) { return QString::fromStdString(s); }
QString DateKey(const ArchiveDate& d) { return Text(ArchiveDateText(d)); }
QString DateKey(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
QString TimeKey(const ArchiveTime& t) { return Text(ArchiveTimeText(t)); }
QString MonthKey(int year, int month) {
  return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}
ArchiveDate ToArchive(const QDate& d) { return {d.year(), d.month(), d.day()}; }

qlonglong Wh(double kwh) { return qlonglong(std::llround(kwh * 1000.0)); }
QVariant Value(qlonglong v) { return QVariant(v); }
QVariant NoValue() { return QVariant(QMetaType::fromType<qlonglong>()); }
QVariant Optional(const std::optional<std::int64_t>& v) { return v ? Value(*v) : NoValue(); }
QVariant OptionalWh(const std::optional<double>& kwh) { return kwh ? Value(Wh(*kwh)) : NoValue(); }

// kWh with two decimals and a decimal point, from Wh.
std::string KwhText(qlonglong wh) {
  const qlonglong hundredths = qlonglong(std::llround(double(wh) / 10.0));
  const qlonglong whole = std::llabs(hundredths) / 100, part = std::llabs(hundredths) % 100;
  char text[40];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "", whole, part);
  return text;
}
std::string IntText(qlonglong v) { return std::to_string(v); }
std::string Field(const QVariant& v, std::string (*format)(qlonglong)) {
  return v.isNull() ? std::string() : format(v.toLongLong());
}

// "YYYY-MM-DDTHH:MM" back into its parts; false for anything else.
bool ParseTime(const QString& text, ArchiveTime& t) {
  const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
  if (text.size() != 16 || !d.isValid() || text[10] != QLatin1Char('T')) return false;
  t = {ToArchive(d), text.mid(11, 2).toInt(), text.mid(14, 2).toInt()};
  return true;
}

bool IsBusy(const QSqlError& e) {
  const QString code = e.nativeErrorCode();
  return code == QLatin1String("5") || code == QLatin1String("6") || code == QLatin1String("40P01") ||
         code == QLatin1String("40001") || code == QLatin1String("55P03");
}

QString Reason(const QSqlError& e) {
  // One line: the server's messages may span several.
  QString text = e.databaseText().simplified();
  if (text.isEmpty()) text = e.driverText().simplified();
  return text.isEmpty() ? QStringLiteral("unbekannter Fehler") : GermanArchiveReason(text);
}
struct Failure {
  QSqlError error;
  QString what;
};
}  // namespace

struct ArchiveStore::Impl {
  QString connection;
  bool postgres = false;
  bool readOnly = false;
  QString file;  // SQLite
  std::map<QString, RecordMap> lastWritten;
  std::map<QString, std::unique_ptr<QSqlQuery>> prepared;
  std::map<const QSqlQuery*, QVariantList> lastBound;  // per prepared statement

  QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

  ~Impl() {
    lastBound.clear();
    prepared.clear();
    {
      QSqlDatabase d = db();
      if (d.isValid()) d.close();
    }
    QSqlDatabase::removeDatabase(connection);
  }

  // Runs one statement; throws Failure on error.
  QSqlQuery Run(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (values.isEmpty()) {  // statements without values (BEGIN, PRAGMA...) cannot all be prepared
      if (!q.exec(sql)) throw Failure{q.lastError(), sql};
      return q;
    }
    if (!q.prepare(sql)) throw Failure{q.lastError(), sql};
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) throw Failure{q.lastError(), sql};
    return q;
  }
  // A statement prepared once for this connection.
  QSqlQuery& Prepared(const QString& sql) {
    auto& q = prepared[sql];
    if (!q) {
      q = std::make_unique<QSqlQuery>(db());
      if (!q->prepare(sql)) {
        const QSqlError e = q->lastError();
        q.reset();
        throw Failure{e, sql};
      }
    }
    return *q;
  }
  void Exec(const QString& sql, const QVariantList& values) {
    QSqlQuery& q = Prepared(sql);
    // A prepared statement keeps its values between runs: binding only those
    // that changed makes bulk writes (a night of zeros, one plant's name) cheap.
    QVariantList& bound = lastBound[&q];
    for (int i = 0; i < values.size(); ++i) {
      if (i < bound.size() && SameValue(bound[i], values[i])) continue;
      q.bindValue(i, values[i]);
    }
    bound = values;
    if (!q.exec()) {
      bound.clear();
      throw Failure{q.lastError(), sql};
    }
  }
  static bool SameValue(const QVariant& a, const QVariant& b) {
    return a.isNull() == b.isNull() && a.metaType() == b.metaType() && (a.isNull() || a == b);
  }

  void Begin() { Run(postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")); }
  void Rollback() {
    QSqlQuery q(db());
    q.exec(QStringLiteral("ROLLBACK"));
  }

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
      } catch (const Failure& f) {
        if (begun) Rollback();
        if (attempt < kWriteAttempts && IsBusy(f.error)) {
          QThread::msleep(50);
          continue;
        }
        if (error) *error = Reason(f.error);
        return false;
      }
    }
  }

  bool CreateSchema(QString* error);
  bool CheckSchema(QString* error);
  void WriteRows(const QString& plant, const ArchiveRecords& r);
  std::optional<QString> NewestCycle(const QString& plant, const QString& from, const QString& to);
};

ArchiveStore::ArchiveStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ArchiveStore::~ArchiveStore() = default;
QSqlDatabase ArchiveStore::Database() const { return impl_->db(); }

bool ArchiveStore::Impl::CreateSchema(QString* error) {
  {
    // Schema statements only for a missing or older schema, so a role
    // without CREATE can write an archive its owner set up.
    QSqlQuery q(db());
    if (q.exec(QStringLiteral("SELECT MAX(version) FROM archive_schema")) && q.next() &&
        q.value(0).toInt() >= kArchiveSchemaVersion)
      return CheckSchema(error);
  }
  if (postgres) {
    try {
      Run(QStringLiteral("SELECT pg_advisory_lock(?)"), {kSchemaLockKey});
    } catch (const Failure& f) {
      if (error) *error = QStringLiteral("kann nicht angelegt werden: %1").arg(Reason(f.error));
      return false;
    }
  }
  QString reason;
  const bool ok = Transaction(
      [&] {
        for (const QString& sql : ArchiveSchemaStatements()) Run(sql);
        QSqlQuery q = Run(QStringLiteral("SELECT MAX(version) FROM archive_schema"));
        const QVariant version = q.next() ? q.value(0) : QVariant();
        q.finish();
        if (version.isNull()) {
          Run(QStringLiteral("INSERT INTO archive_schema (version) VALUES (?)"), {kArchiveSchemaVersion});
        } else if (version.toInt() < kArchiveSchemaVersion) {
          for (const QString& sql : ArchiveSchemaUpgrade(version.toInt())) Run(sql);
          Run(QStringLiteral("UPDATE archive_schema SET version = ?"), {kArchiveSchemaVersion});
        }
      },
      &reason);
  if (!ok && error) *error = QStringLiteral("kann nicht angelegt werden: %1").arg(reason);
  if (postgres) {
    QSqlQuery q(db());
    q.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kSchemaLockKey));
  }
  return ok && CheckSchema(error);
}

bool ArchiveStore::Impl::CheckSchema(QString* error) {
  try {
    QSqlQuery q = Run(QStringLiteral("SELECT MAX(version) FROM archive_schema"));
    const int version = q.next() ? q.value(0).toInt() : 0;
    if (version > kArchiveSchemaVersion) {
      if (error)
        *error = QStringLiteral("stammt von einer neueren Programmversion (Schema %1, bekannt bis %2)")
                     .arg(version)
                     .arg(kArchiveSchemaVersion);
      return false;
    }
    if (version < 1) {
      if (error) *error = QStringLiteral("die Datenbank ist kein Archiv");
      return false;
    }
    return true;
  } catch (const Failure& f) {
    if (error) *error = QStringLiteral("kann nicht gelesen werden: %1").arg(Reason(f.error));
    return false;
  }
}

std::unique_ptr<ArchiveStore> ArchiveStore::Open(const QString& target, bool readOnly, QString* error) {
  auto impl = std::make_unique<Impl>();
  impl->connection = QStringLiteral("quorvan-archive-%1").arg(connectionCount.fetch_add(1));
  impl->readOnly = readOnly;
  const auto fail = [&](const QString& text) -> std::unique_ptr<ArchiveStore> {
    if (error) *error = text;
    return nullptr;
  };
  const bool url = target.startsWith(QLatin1String("postgresql://")) || target.startsWith(QLatin1String("postgres://"));
  if (url) {
    const QUrl u(target, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty() || u.path().size() < 2 || u.path().mid(1).contains(QLatin1Char('/')) ||
        u.hasQuery() || u.hasFragment())
      return fail(QStringLiteral("Ungültige Archiv-URL, erwartet postgresql://[BENUTZER@]HOST[:PORT]/DATENBANK"));
    if (!u.password().isEmpty())
      return fail(QStringLiteral("Kein Passwort in der Archiv-URL: es kommt aus PGPASSWORD oder ~/.pgpass"));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
      return fail(QStringLiteral("Der PostgreSQL-Treiber von Qt (QPSQL) ist nicht installiert"));
    impl->postgres = true;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), impl->connection);
    db.setHostName(u.host());
    if (u.port() > 0) db.setPort(u.port());
    if (!u.userName().isEmpty()) db.setUserName(u.userName());
    db.setDatabaseName(u.path().mid(1));
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=quorvan").arg(kConnectTimeoutS));
    if (!db.open()) return fail(QStringLiteral("Archiv %1 nicht erreichbar: %2").arg(target, Reason(db.lastError())));
    try {
      if (readOnly) impl->Run(QStringLiteral("SET default_transaction_read_only = on"));
    } catch (const Failure& f) {
      return fail(Reason(f.error));
    }
  } else {
    if (target.isEmpty()) return fail(QStringLiteral("Kein Archiv angegeben"));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
      return fail(QStringLiteral("Der SQLite-Treiber von Qt (QSQLITE) ist nicht installiert"));
    const QFileInfo info(target);
    if (readOnly && !info.exists()) return fail(QStringLiteral("Archiv %1 gibt es nicht").arg(target));
    if (info.exists() && !info.isFile()) return fail(QStringLiteral("%1 ist keine Datei").arg(target));
    impl->file = target;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), impl->connection);
    db.setDatabaseName(target);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1%2")
                             .arg(kBusyTimeoutMs)
                             .arg(readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
    if (!db.open()) return fail(QStringLiteral("Archiv %1 kann nicht geöffnet werden: %2").arg(target, Reason(db.lastError())));
    if (!readOnly) {
      try {
        impl->Run(QStringLiteral("PRAGMA journal_mode=WAL"));
        impl->Run(QStringLiteral("PRAGMA synchronous=NORMAL"));
      } catch (const Failure& f) {
        return fail(QStringLiteral("Archiv %1 kann nicht geöffnet werden: %2").arg(target, Reason(f.error)));
      }
    }
  }
  QString why;
  const bool ok = readOnly ? impl->CheckSchema(&why) : impl->CreateSchema(&why);
  if (!ok) return fail(QStringLiteral("Archiv %1 %2").arg(target, why));
  return std::unique_ptr<ArchiveStore>(new ArchiveStore(std::move(impl)));
}

namespace {
// INSERT of one row that updates the row of the same key instead, and only
// when a value differs, so writing the same data again changes nothing.
QString Upsert(const QString& table, const QStringList& keys, const QStringList& values) {
  QStringList set, differs;
  for (const QString& v : values) {
    set << QStringLiteral("%1 = excluded.%1").arg(v);
    differs << QStringLiteral("%1.%2 IS DISTINCT FROM excluded.%2").arg(table, v);
  }
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5 WHERE %6")
      .arg(table, (keys + values).join(QStringLiteral(", ")),
           QStringList(keys.size() + values.size(), QStringLiteral("?")).join(QStringLiteral(", ")),
           keys.join(QStringLiteral(", ")), set.join(QStringLiteral(", ")), differs.join(QStringLiteral(" OR ")));
}

// Minute rows: the inverters a sequence did not bring keep their values.
QString MinuteUpsert() {
  QStringList differs;
  for (int k = 1; k <= kArchiveInverters; ++k)
    differs << QStringLiteral("minutes.p%1 IS DISTINCT FROM COALESCE(excluded.p%1, minutes.p%1)").arg(k);
  return QStringLiteral("INSERT INTO minutes (plant, stamp, %1) VALUES (?, ?, %2) ON CONFLICT (plant, stamp) "
                        "DO UPDATE SET %3 WHERE %4")
      .arg(MinuteColumns(QStringLiteral("p%1")),
           QStringList(kArchiveInverters, QStringLiteral("?")).join(QStringLiteral(", ")),
           MinuteColumns(QStringLiteral("p%1 = COALESCE(excluded.p%1, minutes.p%1)")),
           differs.join(QStringLiteral(" OR ")));
}
}  // namespace

void ArchiveStore::Impl::WriteRows(const QString& plant, const ArchiveRecords& r) {
  static const QString plants = QStringLiteral("INSERT INTO plants (plant) VALUES (?) ON CONFLICT (plant) DO NOTHING");
  static const QString samples = Upsert(QStringLiteral("samples"), {"plant", "day", "idx"}, {"power_w", "irradiation_w_m2"});
  static const QString days = Upsert(QStringLiteral("days"), {"plant", "day"}, {"energy_wh"});
  static const QString months = Upsert(QStringLiteral("months"), {"plant", "month"}, {"energy_wh"});
  static const QString inverters =
      Upsert(QStringLiteral("inverters"), {"plant", "day", "inverter"}, {"power_w", "today_wh", "year_wh"});
  static const QString minuteRows = MinuteUpsert();
  static const QString cycles = Upsert(QStringLiteral("cycles"), {"plant", "stamp"}, {"power_w", "today_wh", "blocks"});
  static const QString settings = Upsert(QStringLiteral("settings"), {"plant", "day", "word"}, {"value"});
  static const QString alerts = Upsert(QStringLiteral("alerts"), {"plant", "stamp", "subject"}, {"problem"});

  Exec(plants, {plant});
  std::set<ArchiveDate> sampleDays;
  for (const SampleRow& s : r.samples) {
    Exec(samples, {plant, DateKey(s.date), s.index, Value(s.powerW), Optional(s.irradiationWm2)});
    sampleDays.insert(s.date);
  }
  for (const ArchiveDate& d : sampleDays) Exec(IrradiationDayUpdate(), {plant, DateKey(d)});
  for (const DayRow& d : r.days) Exec(days, {plant, DateKey(d.date), Wh(d.energyKwh)});
  for (const MonthRow& m : r.months) Exec(months, {plant, MonthKey(m.year, m.month), Wh(m.energyKwh)});
  for (const InverterRow& i : r.inverters)
    Exec(inverters, {plant, DateKey(i.date), i.inverter, Value(i.powerW), Wh(i.todayKwh), Wh(i.yearKwh)});
  std::map<ArchiveTime, QVariantList> minutes;
  for (const MinuteRow& m : r.minutes) {
    if (m.inverter < 1 || m.inverter > kArchiveInverters) continue;
    auto [it, fresh] = minutes.try_emplace(m.time);
    if (fresh) {
      it->second << plant << TimeKey(m.time);
      for (int k = 0; k < kArchiveInverters; ++k) it->second << NoValue();
    }
    it->second[1 + m.inverter] = Value(m.powerW);
  }
  for (const auto& [time, values] : minutes) Exec(minuteRows, values);
  for (const CycleRow& c : r.cycles)
    Exec(cycles, {plant, TimeKey(c.time), Optional(c.powerW), OptionalWh(c.todayKwh), c.blocks});
  for (const SettingsRow& s : r.settings)
    for (const auto& [word, value] : s.words) Exec(settings, {plant, DateKey(s.date), word, qlonglong(value)});
  for (const AlertRow& a : r.alerts) Exec(alerts, {plant, TimeKey(a.time), Text(a.subject), a.problem ? 1 : 0});
}

bool ArchiveStore::Write(const QString& plant, const ArchiveRecords& records, QString* error) {
  if (!ValidPlantName(plant)) {
    if (error) *error = QStringLiteral("Ungültiger Anlagenname \"%1\"").arg(plant);
    return false;
  }
  if (impl_->readOnly) {
    if (error) *error = QStringLiteral("Das Archiv ist nur zum Lesen geöffnet");
    return false;
  }
  RecordMap& last = impl_->lastWritten[plant];
  const ArchiveRecords changed = last.Changed(records);
  if (changed.Empty() && !last.empty()) return true;
  const bool ok = impl_->Transaction([&] { impl_->WriteRows(plant, changed); }, error);
  last.Clear();
  if (ok) last.Add(records);
  return ok;
}

bool ArchiveStore::WriteNew(const QString& plant, const ArchiveRecords& records, QString* error) {
  if (!ValidPlantName(plant) || impl_->readOnly) return Write(plant, records, error);  // its refusal
  impl_->lastWritten.erase(plant);  // what it remembers is no longer what the archive holds
  return impl_->Transaction([&] { impl_->WriteRows(plant, records); }, error);
}

bool ArchiveStore::HasPlant(const QString& plant) {
  if (!ValidPlantName(plant)) return false;
  try {
    QSqlQuery q = impl_->Run(QStringLiteral("SELECT 1 FROM plants WHERE plant = ?"), {plant});
    return q.next();
  } catch (const Failure&) {
    return false;
  }
}

bool ArchiveStore::ExportCsv(const QString& plant, const CsvQuery& query, std::string& csv, QString* error) {
  csv.clear();
  if (!HasPlant(plant)) {
    if (error) *error = QStringLiteral("Anlage \"%1\" ist nicht im Archiv").arg(plant);
    return false;
  }
  const auto line = [&csv](std::initializer_list<std::string> fields) {
    bool first = true;
    for (const std::string& f : fields) {
      if (!first) csv += ',';
      csv += f;
      first = false;
    }
    csv += "\r\n";
  };
  const QString day = query.date ? DateKey(*query.date) : QString();
  const QString dayFrom = day, dayTo = day + QStringLiteral("T24:00");
  try {
    switch (query.record) {
      case ArchiveRecord::Days: {
        line({"date", "energy_kwh"});
        QSqlQuery q = impl_->Run(
            QStringLiteral("SELECT day, energy_wh FROM days WHERE plant = ? AND day >= ? AND day <= ? ORDER BY day"),
            {plant, query.from ? DateKey(*query.from) : QStringLiteral("0000-00-00"),
             query.to ? DateKey(*query.to) : QStringLiteral("9999-99-99")});
        while (q.next()) line({q.value(0).toString().toStdString(), KwhText(q.value(1).toLongLong())});
        break;
      }
      case ArchiveRecord::Months: {
        line({"month", "energy_kwh"});
        const QString from = query.from ? MonthKey(query.from->year(), query.from->month()) : QStringLiteral("0000-00");
        const QString to = query.to ? MonthKey(query.to->year(), query.to->month()) : QStringLiteral("9999-99");
        // The month of the newest cycle shows the month so far: its entry and that day's energy.
        QString runningMonth;
        qlonglong runningWh = 0;
        QSqlQuery newest = impl_->Run(
            QStringLiteral("SELECT stamp, today_wh FROM cycles WHERE plant = ? ORDER BY stamp DESC LIMIT 1"), {plant});
        if (newest.next() && !newest.value(1).isNull()) {
          runningMonth = newest.value(0).toString().left(7);
          runningWh = newest.value(1).toLongLong();
        }
        newest.finish();
        QSqlQuery q = impl_->Run(QStringLiteral("SELECT month, energy_wh FROM months WHERE plant = ? AND month >= ? "
                                                "AND month <= ? ORDER BY month"),
                                 {plant, from, to});
        while (q.next()) {
          const QString month = q.value(0).toString();
          line({month.toStdString(), KwhText(q.value(1).toLongLong() + (month == runningMonth ? runningWh : 0))});
        }
        break;
      }
      case ArchiveRecord::Samples: {
        line({"time", "power_w", "irradiation_w_m2"});
        QSqlQuery q = impl_->Run(QStringLiteral("SELECT idx, power_w, irradiation_w_m2 FROM samples "
                                                "WHERE plant = ? AND day = ? ORDER BY idx"),
                                 {plant, day});
        while (q.next()) {
          const int idx = q.value(0).toInt();
          const ArchiveTime t{ToArchive(*query.date), idx / 6, idx % 6 * 10};
          line({ArchiveTimeText(t), Field(q.value(1), IntText), Field(q.value(2), IntText)});
        }
        break;
      }
      case ArchiveRecord::Inverters: {
        line({"inverter", "power_w", "today_kwh", "year_kwh"});
        QSqlQuery q = impl_->Run(QStringLiteral("SELECT inverter, power_w, today_wh, year_wh FROM inverters "
                                                "WHERE plant = ? AND day = ? ORDER BY inverter"),
                                 {plant, day});
        while (q.next())
          line({IntText(q.value(0).toLongLong()), Field(q.value(1), IntText), Field(q.value(2), KwhText),
                Field(q.value(3), KwhText)});
        break;
      }
      case ArchiveRecord::Minutes: {
        line({"time", "inverter", "power_w"});
        QSqlQuery q = impl_->Run(QStringLiteral("SELECT stamp, %1 FROM minutes WHERE plant = ? AND stamp >= ? "
                                                "AND stamp < ? ORDER BY stamp")
                                     .arg(MinuteColumns(QStringLiteral("p%1"))),
                                 {plant, dayFrom, dayTo});
        while (q.next())
          for (int k = 1; k <= kArchiveInverters; ++k) {
            if (q.value(k).isNull() || (query.inverter && *query.inverter != k)) continue;
            line({q.value(0).toString().toStdString(), IntText(k), IntText(q.value(k).toLongLong())});
          }
        break;
      }
      case ArchiveRecord::Cycles: {
        line({"time", "power_w", "today_kwh", "blocks"});
        QSqlQuery q = impl_->Run(QStringLiteral("SELECT stamp, power_w, today_wh, blocks FROM cycles "
                                                "WHERE plant = ? AND stamp >= ? AND stamp < ? ORDER BY stamp"),
                                 {plant, dayFrom, dayTo});
        while (q.next())
          line({q.value(0).toString().toStdString(), Field(q.value(1), IntText), Field(q.value(2), KwhText),
                IntText(q.value(3).toLongLong())});
        break;
      }
    }
  } catch (const Failure& f) {
    csv.clear();
    if (error) *error = QStringLiteral("Archiv kann nicht gelesen werden: %1").arg(Reason(f.error));
    return false;
  }
  return true;
}

namespace {
// Days that have any row of the logger's day (not only a daily-table entry).
QString DaysUnion() {
  return QStringLiteral(
      "SELECT day AS d FROM samples WHERE plant = ? AND day >= ? AND day <= ? "
      "UNION SELECT day FROM inverters WHERE plant = ? AND day >= ? AND day <= ? "
      "UNION SELECT day FROM settings WHERE plant = ? AND day >= ? AND day <= ? "
      "UNION SELECT substr(stamp, 1, 10) FROM cycles WHERE plant = ? AND stamp >= ? AND stamp < ? "
      "UNION SELECT substr(stamp, 1, 10) FROM minutes WHERE plant = ? AND stamp >= ? AND stamp < ?");
}
QVariantList DaysUnionValues(const QString& plant, const QString& from, const QString& to) {
  const QString toTime = to + QStringLiteral("T24:00");
  return {plant, from, to, plant, from, to, plant, from, to, plant, from, toTime, plant, from, toTime};
}
}  // namespace

std::vector<QDate> ArchiveStore::DaysWithData(const QString& plant, const QDate& from, const QDate& to) {
  std::vector<QDate> days;
  if (!ValidPlantName(plant) || !from.isValid() || !to.isValid()) return days;
  try {
    QSqlQuery q = impl_->Run(DaysUnion() + QStringLiteral(" ORDER BY 1"),
                             DaysUnionValues(plant, DateKey(from), DateKey(to)));
    while (q.next()) days.push_back(QDate::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd")));
  } catch (const Failure&) {
    days.clear();
  }
  return days;
}

ArchiveInfo ArchiveStore::Info() {
  ArchiveInfo info;
  try {
    QSqlQuery plants = impl_->Run(QStringLiteral("SELECT plant FROM plants ORDER BY plant"));
    while (plants.next()) info.plants.push_back({plants.value(0).toString(), {}, {}, {}});
    plants.finish();
    for (ArchiveInfo::Plant& p : info.plants) {
      QSqlQuery range = impl_->Run(QStringLiteral("SELECT MIN(d), MAX(d) FROM (%1) AS t").arg(DaysUnion()),
                                   DaysUnionValues(p.name, QStringLiteral("0000-00-00"), QStringLiteral("9999-99-99")));
      if (range.next() && !range.value(0).isNull()) {
        p.first = QDate::fromString(range.value(0).toString(), QStringLiteral("yyyy-MM-dd"));
        p.last = QDate::fromString(range.value(1).toString(), QStringLiteral("yyyy-MM-dd"));
      }
      range.finish();
      const std::pair<const char*, QString> counts[] = {
          {"days", QStringLiteral("COUNT(*)")},    {"months", QStringLiteral("COUNT(*)")},
          {"samples", QStringLiteral("COUNT(*)")}, {"inverters", QStringLiteral("COUNT(*)")},
          {"minutes", MinuteColumns(QStringLiteral("COUNT(p%1)")).replace(QStringLiteral(", "), QStringLiteral(" + "))},
          {"cycles", QStringLiteral("COUNT(*)")},  {"settings", QStringLiteral("COUNT(*)")},
          {"alerts", QStringLiteral("COUNT(*)")},
      };
      for (const auto& [table, count] : counts) {
        QSqlQuery q = impl_->Run(QStringLiteral("SELECT %1 FROM %2 WHERE plant = ?").arg(count, QLatin1String(table)),
                                 {p.name});
        p.rows.emplace_back(QLatin1String(table), q.next() ? q.value(0).toLongLong() : 0);
      }
    }
    if (impl_->postgres) {
      QSqlQuery q = impl_->Run(QStringLiteral("SELECT pg_database_size(current_database())"));
      if (q.next()) info.sizeBytes = q.value(0).toLongLong();
    } else {
      info.sizeBytes = QFileInfo(impl_->file).size();
      const QFileInfo wal(impl_->file + QStringLiteral("-wal"));
      if (wal.exists()) info.sizeBytes += wal.size();
    }
  } catch (const Failure&) {
  }
  return info;
}

std::optional<QString> ArchiveStore::Impl::NewestCycle(const QString& plant, const QString& from, const QString& to) {
  QSqlQuery q = Run(QStringLiteral("SELECT MAX(stamp) FROM cycles WHERE plant = ? AND stamp >= ? AND stamp < ?"),
                    {plant, from, to});
  if (q.next() && !q.value(0).isNull()) return q.value(0).toString();
  return std::nullopt;
}

std::optional<PlantDataImage> ArchiveStore::RebuildDay(const QString& plant, const QDate& day, QString* error) {
  const auto fail = [&](const QString& text) -> std::optional<PlantDataImage> {
    if (error) *error = text;
    return std::nullopt;
  };
  if (!ValidPlantName(plant) || !HasPlant(plant)) return fail(QStringLiteral("Anlage \"%1\" ist nicht im Archiv").arg(plant));
  if (!day.isValid() || day.year() < 1901 || day.year() > 9999) return fail(QStringLiteral("Ungültiges Datum"));
  if (DaysWithData(plant, day, day).empty())
    return fail(QStringLiteral("Für den %1 ist nichts archiviert").arg(day.toString(QStringLiteral("dd.MM.yyyy"))));
  const QString key = DateKey(day);
  const ArchiveDate date = ToArchive(day);
  PlantDataImage image;
  try {
    // The day's last archived cycle, else the day's end.
    ArchiveTime at{date, 23, 59};
    if (const auto newest = impl_->NewestCycle(plant, key, key + QStringLiteral("T24:00"))) ParseTime(*newest, at);
    const auto set = [&image](WordAt w, std::uint32_t value) { image.SetWord(w.block, w.word, value); };
    set(kLoggerDay, std::uint32_t(at.date.day));
    set(kLoggerMonth, std::uint32_t(at.date.month));
    set(kLoggerYear, std::uint32_t(at.date.year - 1900));
    set(kLoggerHour, std::uint32_t(at.hour));
    set(kLoggerMinute, std::uint32_t(at.minute));

    std::map<int, std::uint32_t> settings;
    {
      QSqlQuery q = impl_->Run(QStringLiteral("SELECT word, value FROM settings WHERE plant = ? AND day = ?"), {plant, key});
      while (q.next()) settings[q.value(0).toInt()] = std::uint32_t(q.value(1).toLongLong());
    }

    // The day ring: D - 2, D - 1 and D in slots 0, 1 and 2.
    set(kDayRingPosition, 2);
    {
      QSqlQuery q = impl_->Run(QStringLiteral("SELECT day, idx, power_w, irradiation_w_m2 FROM samples "
                                              "WHERE plant = ? AND day >= ? AND day <= ?"),
                               {plant, DateKey(day.addDays(-2)), key});
      while (q.next()) {
        const QDate d = QDate::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd"));
        const int slot = 2 - int(d.daysTo(day));
        const int idx = q.value(1).toInt();
        if (slot < 0 || slot > 2 || idx < 0 || idx >= kSamplesPerDay) continue;
        const long at16 = DayPowerIndex(slot, idx);
        image.SetWord(BlockOf16(at16), WordOf16(at16), std::uint32_t(q.value(2).toLongLong() / 100));
        if (!q.value(3).isNull()) {
          const long irr = DayIrradiationIndex(slot, idx);
          image.SetWord(BlockOf16(irr), WordOf16(irr), std::uint32_t(q.value(3).toLongLong()));
        }
      }
    }

    // The daily table of the year up to D.
    {
      QSqlQuery q = impl_->Run(QStringLiteral("SELECT day, energy_wh FROM days WHERE plant = ? AND day >= ? AND day <= ?"),
                               {plant, DateKey(QDate(day.year(), 1, 1)), key});
      while (q.next()) {
        const QDate d = QDate::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid()) continue;
        const long at16 = kDailyEnergyTable + DailyEntryOf(d.month(), d.day());
        image.SetWord(BlockOf16(at16), WordOf16(at16), std::uint32_t(q.value(1).toLongLong() / 100));
      }
    }

    // The monthly table from the recording start to D's month (D's own entry
    // is a settings word), as the archive keeps it.
    const auto setting = [&settings](WordAt w) { return settings.find(w.block * 100 + w.word); };
    const auto count = setting(kMonthCount);
    const auto startYear = setting(kRecordingStartYear);
    const auto startMonth = setting(kRecordingStartMonth);
    const long first = RecordingStartEntry(startMonth != settings.end() ? startMonth->second : 0);
    if (count != settings.end() && startYear != settings.end() && count->second >= 1 && count->second <= kMonthlyEntries &&
        startYear->second <= 99) {
      QSqlQuery q = impl_->Run(QStringLiteral("SELECT month, energy_wh FROM months WHERE plant = ? AND month <= ?"),
                               {plant, MonthKey(day.year(), day.month())});
      while (q.next()) {
        const QString month = q.value(0).toString();
        const long e = (month.left(4).toLong() - 2000 - long(startYear->second) + kRecordingStartYearSlot) * 12 +
                       month.mid(5, 2).toLong() - 1;
        if (e < first || e >= long(count->second)) continue;
        const long at16 = kMonthlyEnergyTable + e;
        image.SetWord(BlockOf16(at16), WordOf16(at16), std::uint32_t(q.value(1).toLongLong() / 1000));
      }
    }

    // The inverters' last values of D.
    {
      QSqlQuery q = impl_->Run(QStringLiteral("SELECT inverter, power_w, today_wh, year_wh FROM inverters "
                                              "WHERE plant = ? AND day = ?"),
                               {plant, key});
      while (q.next()) {
        const int k = q.value(0).toInt();
        if (k < 1 || k > kCounters) continue;
        image.Area32[std::size_t(CounterPowerSlot(k))] = std::uint32_t(q.value(1).toLongLong() / 100);
        image.Area32[std::size_t(CounterDayEnergySlot(k))] = std::uint32_t(q.value(2).toLongLong() / 10);
        const std::uint32_t year = std::uint32_t(q.value(3).toLongLong() / 10);
        image.Area16[std::size_t(CounterYearEnergyHigh(k))] = std::uint16_t(year >> 16);
        image.Area16[std::size_t(CounterYearEnergyHigh(k) + 1)] = std::uint16_t(year);
      }
    }

    // The minute ring of the hour before the last cycle.
    {
      std::map<QString, int> slotOfTime;
      for (int s = 0; s < kMinuteSlots; ++s) {
        const ArchiveTime t = MinuteRingTime(at, s);
        slotOfTime[TimeKey(t)] = s;
      }
      QSqlQuery q = impl_->Run(QStringLiteral("SELECT stamp, %1 FROM minutes WHERE plant = ? AND stamp >= ? AND stamp <= ?")
                                   .arg(MinuteColumns(QStringLiteral("p%1"))),
                               {plant, slotOfTime.begin()->first, std::prev(slotOfTime.end())->first});
      while (q.next()) {
        const auto slot = slotOfTime.find(q.value(0).toString());
        if (slot == slotOfTime.end()) continue;
        for (int k = 1; k <= kArchiveInverters; ++k)
          if (!q.value(k).isNull())
            image.Area16B[std::size_t(CounterMinuteIndex(k, slot->second))] =
                std::uint16_t(q.value(k).toLongLong() / 100);
      }
    }
    for (const auto& [word, value] : settings) image.SetWord(word / 100, word % 100, value);
  } catch (const Failure& f) {
    return fail(QStringLiteral("Archiv kann nicht gelesen werden: %1").arg(Reason(f.error)));
  }
  return image;
}

bool ArchiveStore::Execute(const std::vector<Statement>& statements, std::vector<QVariantList>* rows, QString* error) {
  if (impl_->readOnly) {
    if (error) *error = QStringLiteral("Das Archiv ist nur zum Lesen geöffnet");
    return false;
  }
  std::vector<QVariantList> result;
  const bool ok = impl_->Transaction(
      [&] {
        result.clear();
        for (const Statement& s : statements) {
          QSqlQuery q = impl_->Run(s.sql, s.values);
          if (&s != &statements.back() || !rows) continue;
          while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i) row << q.value(i);
            result.push_back(std::move(row));
          }
        }
      },
      error);
  if (ok && rows) *rows = std::move(result);
  return ok;
}
