/*
 * Turns the archive's bulk writes and fleet reads into SQL for two databases behind one interface.
 * SqlDialect::Of picks a shared object by the target; Connect registers and opens a named Qt
 * connection, and SetUp then applies the settings that need it open. Both report failure as text,
 * empty on success, while a failing statement elsewhere surfaces as ArchiveFailure. WriteRows
 * takes rows laid out as the table's keys, then its values, the plant's id first, gathers them
 * into batches and keeps each statement's text in the UpsertTable. The reads pass what they decode
 * to a callback; PostgreSQL's first go through IntegerArray, which parses the text of an array.
 */
#include "SqlDialect.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <algorithm>

#include "ArchiveConnection.h"
#include "ArchiveKeys.h"
#include "ArchiveTables.h"
#include "ArchiveTarget.h"

// Parses in one pass: "{1,NULL,-3}" gives 1, an empty element and -3. An empty outer optional
// means malformed text, an empty inner one a NULL. Spaces, quoted elements and nested braces are
// refused.
std::optional<std::vector<std::optional<qlonglong>>> IntegerArray(QStringView text) {
  if (text.size() < 2 || text.front() != u'{' || text.back() != u'}') return std::nullopt;
  std::vector<std::optional<qlonglong>> out;
  // "{}" has to be answered here, since the loop below expects at least one element and would
  // refuse it for having no digits.
  if (text.size() == 2) return out;
  // Read by hand: a fleet's arrays hold millions of values.
  const char16_t* c = text.utf16() + 1;
  // Points at the closing brace, which is never consumed as part of an element; every read below
  // is bounded by it, as a string view need not end in a zero.
  const char16_t* const end = text.utf16() + text.size() - 1;
  for (;;) {
    if (end - c >= 4 && c[0] == u'N' && c[1] == u'U' && c[2] == u'L' && c[3] == u'L') {
      out.emplace_back();
      c += 4;
    } else {
      const bool negative = c < end && *c == u'-';
      if (negative) ++c;
      const char16_t* const digits = c;
      // Up to 2^63 - 1, or 2^63 below zero; in unsigned, so no step overflows.
      const unsigned long long limit = 9223372036854775807ULL + (negative ? 1 : 0);
      unsigned long long v = 0;
      for (; c < end && *c >= u'0' && *c <= u'9'; ++c) {
        const unsigned digit = unsigned(*c - u'0');
        // Tests 10 * v + digit > limit without computing it. With v = 922337203685477580 and digit
        // 8, a positive number has (limit - 8) / 10 = 922337203685477579 and is refused; a
        // negative one, its limit one higher, gets 922337203685477580 and passes as exactly 2^63.
        if (v > (limit - digit) / 10) return std::nullopt;
        v = 10 * v + digit;
      }
      // Catches an element without digits, as in "{-}", "{,1}" or "{1,}"; after a trailing comma
      // the loop comes round once more and ends up here.
      if (c == digits) return std::nullopt;
      // Negated while still unsigned: 3 becomes 2^64 - 3, which reads as -3. Negating after the
      // conversion would overflow for 2^63.
      out.emplace_back(negative ? qlonglong(0 - v) : qlonglong(v));
    }
    if (c == end) return out;
    if (*c++ != u',') return std::nullopt;
  }
}

namespace {
// The units differ: SQLite's busy timeout takes milliseconds, PostgreSQL's connect_timeout whole
// seconds.
constexpr int kBusyTimeoutMs = 1000;
constexpr int kConnectTimeoutS = 3;

// A value row's column i as a number, NULL as none.
std::optional<qlonglong> Number(const QSqlQuery& q, int i) {
  const QVariant v = q.value(i);
  // NULL has to be tested first, because toLongLong turns it into 0, which would pass for a
  // measured value.
  return v.isNull() ? std::nullopt : std::optional(v.toLongLong());
}

QString Placeholders(int count) { return QStringList(count, QStringLiteral("?")).join(QStringLiteral(", ")); }

// SQLite: dates and times are text; values are bound one by one, a few rows a statement.
class Sqlite final : public SqlDialect {
 public:
  QString Connect(const QString& name, const QString& target, bool readOnly) const override {
    if (target.isEmpty()) return QStringLiteral("Kein Archiv angegeben");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
      return QStringLiteral("Der SQLite-Treiber von Qt (QSQLITE) ist nicht installiert");
    const QFileInfo info(target);
    // A reader must not go on with a missing file; a writer may, as SQLite creates the file on
    // opening.
    if (readOnly && !info.exists()) return QStringLiteral("Archiv %1 gibt es nicht").arg(target);
    if (info.exists() && !info.isFile()) return QStringLiteral("%1 ist keine Datei").arg(target);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(target);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1%2")
                             .arg(kBusyTimeoutMs)
                             .arg(readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
    if (!db.open())
      return QStringLiteral("Archiv %1 kann nicht geöffnet werden: %2").arg(target, ArchiveFailureReason(db.lastError()));
    return {};
  }
  QString SetUp(ArchiveConnection& c, const QString& target, bool readOnly) const override {
    // Switching the journal mode writes to the file, which a read-only connection cannot do. The
    // mode is stored in the file, so a reader finds it as a writer left it.
    if (readOnly) return {};
    try {
      c.Run(QStringLiteral("PRAGMA journal_mode=WAL"));
      // Unlike the journal mode this holds for the connection only, so it is set at every opening.
      // With WAL, a power cut may lose the last commits but does not corrupt the file.
      c.Run(QStringLiteral("PRAGMA synchronous=NORMAL"));
    } catch (const ArchiveFailure& f) {
      return QStringLiteral("Archiv %1 kann nicht geöffnet werden: %2").arg(target, ArchiveFailureReason(f.error));
    }
    return {};
  }

  QString DateType() const override { return QStringLiteral("TEXT"); }
  QString StampType() const override { return QStringLiteral("TEXT"); }
  QString IdType() const override { return QStringLiteral("INTEGER PRIMARY KEY"); }
  QString PartitionedBy(const QString&) const override { return {}; }
  QString FullPages() const override { return {}; }
  bool CoveringIndexes() const override { return false; }
  bool Partitioned() const override { return false; }
  // The first ten characters of a stamp must be spelled exactly like the day column's text,
  // because ReadNewestDaySamples joins on the two being equal.
  QString StampDay(const QString& column) const override { return QStringLiteral("substr(%1, 1, 10)").arg(column); }
  QString DateOfText(const QString& column) const override { return column; }
  QString StampOfText(const QString& column) const override { return column; }

  // Takes the write lock at once, waiting up to the busy timeout. A plain BEGIN would take it at
  // the first write, where a transaction that has already read can fail as busy without waiting.
  QString Begin() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
  bool TableExists(ArchiveConnection& c, const QString& table) const override {
    QSqlQuery q = c.Run(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), {table});
    return q.next() && q.value(0).toBool();
  }
  void LockSchema(ArchiveConnection&) const override {}
  void UnlockSchema(ArchiveConnection&) const override {}
  void QuietCreates(ArchiveConnection&) const override {}
  void RenameKey(ArchiveConnection&, const QString&, const QString&) const override {}
  qint64 SizeBytes(ArchiveConnection& c) const override {
    qint64 size = QFileInfo(c.File()).size();
    // Committed pages stay in the -wal file until a checkpoint moves them, so the main file alone
    // would understate the size.
    const QFileInfo wal(c.File() + QStringLiteral("-wal"));
    if (wal.exists()) size += wal.size();
    return size;
  }

  // Qt's SQLite driver pays for each bound value in proportion to the
  // statement's length, so statements stay short.
  void WriteRows(ArchiveConnection& c, const UpsertTable& table, const std::vector<const QVariantList*>& rows,
                 bool) const override {
    constexpr int kValues = 200;
    // The samples table has 5 columns, so a statement takes 200 / 5 = 40 rows. The minimum of 1
    // matters for a table wider than 200 columns: with 0 the count below would never match and all
    // rows would land in one statement.
    const int perStatement = std::max(1, kValues / table.Columns());
    QVariantList values;
    int n = 0;
    const auto flush = [&] {
      // When the row count is a multiple of the batch size, the final flush finds nothing left;
      // without this it would build an INSERT with no tuples.
      if (n == 0) return;
      c.Exec(Statement(table, n), values);
      values.clear();
      n = 0;
    };
    for (const QVariantList* row : rows) {
      // Appends the row's values one by one, not the list as a single value, so they line up with
      // the placeholders tuple by tuple.
      values << *row;
      if (++n == perStatement) flush();
    }
    flush();
  }

  bool ReadsAside() const override { return false; }
  void SetUpAside(ArchiveConnection&) const override {}
  void ReadDaySums(ArchiveConnection& c, const QVariantList& range, const DaySumRow& row) const override {
    // Each plant's day sums, in key order.
    QSqlQuery q = c.Read(QStringLiteral("SELECT plant_id, day, %1 FROM day_sums WHERE day >= ? AND day <= ? "
                                        "ORDER BY plant_id, day")
                             .arg(QLatin1String(kDaySumValueColumns)),
                         range);
    while (q.next()) {
      const auto d = ArchiveKeys::ParseDate(q.value(1).toString());
      // A row whose day does not parse is left out rather than ending the read.
      if (!d) continue;
      DaySumValues v;
      // Columns 0 and 1 are the plant and the day, so value i sits in column i + 2. This relies on
      // kDaySumValueColumns naming the columns in the order of the DaySumValue enum.
      for (int i = 0; i < kDaySumValues; ++i) v[std::size_t(i)] = Number(q, i + 2);
      row(q.value(0).toLongLong(), *d, v);
    }
  }
  void ReadNewestDaySamples(ArchiveConnection& c, const SampleOfPlant& sample) const override {
    // The innermost query finds the day of each plant's latest cycle. A plant without cycles gets
    // a NULL day, which equals no sample's day, so it yields no rows.
    QSqlQuery q = c.Read(QStringLiteral("SELECT n.id, s.idx, s.irradiation_w_m2 FROM (SELECT p.id, "
                                        "(SELECT %1 FROM cycles c WHERE c.plant_id = p.id) AS day "
                                        "FROM plants p) n JOIN samples s ON s.plant_id = n.id AND s.day = n.day")
                             .arg(StampDay(QStringLiteral("MAX(c.stamp)"))));
    while (q.next()) sample(q.value(0).toLongLong(), q.value(1).toLongLong(), Number(q, 2));
  }

 private:
  static const QString& Statement(const UpsertTable& t, int rows) {
    // The text depends only on the number of rows, so that is the key: 90 sample rows need two
    // texts, one for 40 rows (used twice) and one for 10. References into a std::map stay valid as
    // others are added.
    QString& sql = t.statements[rows];
    if (sql.isEmpty()) {
      const QStringList tuples(rows, QStringLiteral("(%1)").arg(Placeholders(t.Columns())));
      sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3 ON CONFLICT (%4) DO UPDATE SET %5 WHERE %6")
                .arg(t.name, (t.keys + t.values).join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")),
                     t.keys.join(QStringLiteral(", ")), t.set, t.differs);
    }
    return sql;
  }
};

// PostgreSQL: typed dates and times, monthly partitions; each column of a
// bulk write bound as one array, the fleet's rows read back as arrays.
class Postgres final : public SqlDialect {
 public:
  QString Connect(const QString& name, const QString& target, bool) const override {
    const QUrl u(target, QUrl::StrictMode);
    if (!PostgresUrlWellFormed(target))
      return QStringLiteral("Ungültige Archiv-URL, erwartet postgresql://[BENUTZER@]HOST[:PORT]/DATENBANK");
    // Refused before the failure message below, which quotes the whole target.
    if (!u.password().isEmpty())
      return QStringLiteral("Kein Passwort in der Archiv-URL: es kommt aus PGPASSWORD oder ~/.pgpass");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
      return QStringLiteral("Der PostgreSQL-Treiber von Qt (QPSQL) ist nicht installiert");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(u.host());
    // QUrl gives -1 when the URL names no port; the driver's default then stays.
    if (u.port() > 0) db.setPort(u.port());
    if (!u.userName().isEmpty()) db.setUserName(u.userName());
    // The URL's path starts with a slash that is not part of the database name.
    db.setDatabaseName(u.path().mid(1));
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=quorvan").arg(kConnectTimeoutS));
    if (!db.open()) return QStringLiteral("Archiv %1 nicht erreichbar: %2").arg(target, ArchiveFailureReason(db.lastError()));
    return {};
  }
  QString SetUp(ArchiveConnection& c, const QString&, bool readOnly) const override {
    try {
      // Connect ignores readOnly here, so this is where it takes effect: the server then starts
      // each transaction of the session read-only unless told otherwise.
      if (readOnly) c.Run(QStringLiteral("SET default_transaction_read_only = on"));
    } catch (const ArchiveFailure& f) {
      return ArchiveFailureReason(f.error);
    }
    return {};
  }

  QString DateType() const override { return QStringLiteral("DATE"); }
  QString StampType() const override { return QStringLiteral("TIMESTAMP(0)"); }
  // BY DEFAULT lets an INSERT bring its own id, which ALWAYS would refuse. Such an id does not
  // advance the sequence behind the column.
  QString IdType() const override { return QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"); }
  QString PartitionedBy(const QString& column) const override {
    return QStringLiteral(" PARTITION BY RANGE (%1)").arg(column);
  }
  QString FullPages() const override { return QStringLiteral(" WITH (fillfactor = 100)"); }
  bool CoveringIndexes() const override { return true; }
  bool Partitioned() const override { return true; }
  QString StampDay(const QString& column) const override { return QStringLiteral("CAST(%1 AS DATE)").arg(column); }
  QString DateOfText(const QString& column) const override { return QStringLiteral("CAST(%1 AS DATE)").arg(column); }
  QString StampOfText(const QString& column) const override {
    return QStringLiteral("CAST(%1 AS TIMESTAMP)").arg(column);
  }

  QString Begin() const override { return QStringLiteral("BEGIN"); }
  bool TableExists(ArchiveConnection& c, const QString& table) const override {
    // to_regclass gives NULL for an unknown name instead of an error, which inside a transaction
    // would abort it.
    QSqlQuery q = c.Run(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {table});
    return q.next() && q.value(0).toBool();
  }
  void LockSchema(ArchiveConnection& c) const override {
    // Waits until the lock is free. It belongs to the session, not to a transaction, so neither
    // commit nor rollback lifts it and UnlockSchema has to run on the same connection.
    c.Run(QStringLiteral("SELECT pg_advisory_lock(?)"), {kSchemaLockKey});
  }
  void UnlockSchema(ArchiveConnection& c) const override {
    try {
      // A failure here is dropped, as the server lifts the lock anyway when the session ends.
      c.Run(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kSchemaLockKey));
    } catch (const ArchiveFailure&) {
    }
  }
  void QuietCreates(ArchiveConnection& c) const override {
    // LOCAL ends with the transaction and has no effect outside one, so this must come after the
    // transaction has begun.
    c.Run(QStringLiteral("SET LOCAL client_min_messages = warning"));
  }
  void RenameKey(ArchiveConnection& c, const QString& oldTable, const QString& table) const override {
    // Expects the table to carry its new name already while its key still has the old one. For
    // oldTable "days_old" and table "days" it renames days_pkey to days_old_pkey, which frees
    // days_pkey for a new days table.
    c.Run(QStringLiteral("ALTER TABLE %1 RENAME CONSTRAINT %2_pkey TO %1_pkey").arg(oldTable, table));
  }
  qint64 SizeBytes(ArchiveConnection& c) const override {
    QSqlQuery q = c.Run(QStringLiteral("SELECT pg_database_size(current_database())"));
    return q.next() ? q.value(0).toLongLong() : 0;
  }

  // PostgreSQL pays a round trip and a parse per statement: each column is
  // bound as one array of its values, and a statement takes many rows; the
  // plant's id, the same in every row, once.
  void WriteRows(ArchiveConnection& c, const UpsertTable& table, const std::vector<const QVariantList*>& rows,
                 bool fresh) const override {
    constexpr int kValues = 50000;
    // Rows are limited here by the length of the arrays, not by the number of bound values, which
    // is one per column. Five columns give 10000 rows a statement.
    const int perStatement = std::max(1, kValues / table.Columns());
    QVariantList values;
    std::vector<QString> arrays;
    int n = 0;
    const auto flush = [&] {
      if (n == 0) return;
      for (QString& a : arrays) {
        a += QLatin1Char('}');
        values << a;
      }
      arrays.clear();
      if (!fresh) {
        c.Exec(ArrayStatement(table, false), values);
      } else {
        // Inserted first without the upsert's check of each key (a third of
        // the time of a bulk fill), upserted only when a key was there after all.
        c.Run(QStringLiteral("SAVEPOINT fresh_rows"));
        try {
          c.Exec(ArrayStatement(table, true), values);
        } catch (const ArchiveFailure& f) {
          if (f.error.nativeErrorCode() != QLatin1String("23505")) throw;  // not a key that was there
          c.Run(QStringLiteral("ROLLBACK TO SAVEPOINT fresh_rows"));
          c.Exec(ArrayStatement(table, false), values);
        }
        // ROLLBACK TO leaves the savepoint in place, so it is released on both paths.
        c.Run(QStringLiteral("RELEASE SAVEPOINT fresh_rows"));
      }
      values.clear();
      n = 0;
    };
    for (const QVariantList* row : rows) {
      // Bound once per batch, from its first row: all rows of a call must belong to one plant, or
      // the others would be written under this id.
      if (n == 0) values << row->at(0);  // the plant
      arrays.resize(std::size_t(row->size() - 1));
      for (int i = 1; i < row->size(); ++i) {
        QString& a = arrays[std::size_t(i - 1)];
        // n still counts the rows before this one, so the first row opens each array and later
        // ones add a comma. Two rows with idx 0 and 1 leave "{0,1", and the flush closes it.
        a += n == 0 ? QLatin1Char('{') : QLatin1Char(',');
        AppendElement(a, row->at(i));
      }
      if (++n == perStatement) flush();
    }
    flush();
  }

  bool ReadsAside() const override { return true; }
  void SetUpAside(ArchiveConnection& c) const override {
    // A large fleet's read crosses the server's cost for compiling it; on a
    // fresh connection, loading the compiler alone costs more than it saves.
    c.Run(QStringLiteral("SET jit = off"));
  }
  void ReadDaySums(ArchiveConnection& c, const QVariantList& range, const DaySumRow& row) const override {
    // Each plant's day sums as one row of arrays: some 400 days a plant read
    // as single rows cost the client more than the server's whole work.
    QStringList aggregated;
    // Splits on a comma and one space, so kDaySumValueColumns must be written with just that
    // separator.
    for (const QString& column : QString::fromLatin1(kDaySumValueColumns).split(QStringLiteral(", ")))
      aggregated << QStringLiteral("array_agg(%1)").arg(column);
    // Subtracting dates gives whole days, so the days come back as integers that IntegerArray can
    // read: 0 is 1 January 1970, 31 is 1 February.
    QSqlQuery q = c.Read(QStringLiteral("SELECT plant_id, array_agg(day - DATE '1970-01-01'), %1 FROM "
                                        "(SELECT * FROM day_sums WHERE day >= ? AND day <= ? ORDER BY plant_id, day) d "
                                        "GROUP BY plant_id")
                             .arg(aggregated.join(QStringLiteral(", "))),
                         range);
    while (q.next()) {
      const qlonglong id = q.value(0).toLongLong();
      // The first array holds the day numbers, the rest the values. Position j means the same row
      // in each of them.
      const auto arrays = IntegerArrays(q, 1, 1 + kDaySumValues);
      // Each day as its row, in ascending order.
      std::vector<std::pair<long long, std::size_t>> order;
      for (std::size_t j = 0; j < arrays.front().size(); ++j)
        if (const auto n = arrays.front()[j]) order.emplace_back(*n, j);
      // Sorts day numbers paired with their positions, so the value arrays stay put and are read
      // through j. The promised date order thus does not hang on the order in which the server
      // aggregated.
      std::sort(order.begin(), order.end());
      for (const auto& [n, j] : order) {
        DaySumValues v;
        for (int k = 0; k < kDaySumValues; ++k) v[std::size_t(k)] = arrays[std::size_t(k + 1)][j];
        row(id, DateOfDayNumber(n), v);
      }
    }
  }
  void ReadNewestDaySamples(ArchiveConnection& c, const SampleOfPlant& sample) const override {
    // As arrays, one plant at a time, so each finds its day's partition.
    QSqlQuery q = c.Read(QStringLiteral(
        "SELECT p.id, array_agg(s.idx), array_agg(s.irradiation_w_m2) FROM plants p CROSS JOIN LATERAL "
        "(SELECT CAST(MAX(c.stamp) AS DATE) AS day FROM cycles c WHERE c.plant_id = p.id) n "
        "JOIN LATERAL (SELECT idx, irradiation_w_m2 FROM samples s "
        "WHERE s.plant_id = p.id AND s.day = n.day) s ON TRUE GROUP BY p.id"));
    while (q.next()) {
      const auto arrays = IntegerArrays(q, 1, 2);
      for (std::size_t j = 0; j < arrays.front().size(); ++j)
        if (const auto index = arrays.front()[j]) sample(q.value(0).toLongLong(), *index, arrays[1][j]);
    }
  }

 private:
  // The array type a column's values are bound as.
  static QString ArrayType(const QString& column) {
    // Chosen by column name alone, for every table. A new column holding text or a date needs its
    // case here; otherwise it is cast to bigint[] and the statement fails.
    if (column == QLatin1String("day")) return QStringLiteral("date[]");
    if (column == QLatin1String("stamp")) return QStringLiteral("timestamp[]");
    if (column == QLatin1String("month") || column == QLatin1String("subject")) return QStringLiteral("text[]");
    return QStringLiteral("bigint[]");
  }

  // One value as an element of an array literal.
  static void AppendElement(QString& array, const QVariant& v) {
    // Unquoted NULL is a missing value; a string reading NULL is quoted below and stays text.
    if (v.isNull()) {
      array += QStringLiteral("NULL");
    } else if (v.typeId() == QMetaType::QString) {
      QString text = v.toString();
      // Backslashes are doubled first; the other way round, those added before the quotes would be
      // doubled too and the quotes would end the element early.
      text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
      array += QLatin1Char('"') + text + QLatin1Char('"');
    } else {
      // Everything that is neither null nor a string is written as an integer, so a fraction would
      // be lost.
      array += QString::number(v.toLongLong());
    }
  }

  // The rows as one array per column, whatever their number. `plain`:
  // without the upsert, for rows expected to be new.
  static const QString& ArrayStatement(const UpsertTable& t, bool plain) {
    // Two texts suffice, as the row count is not part of them. Keys 0 and -1 cannot meet those of
    // the SQLite dialect, which start at 1, even where both use the same table.
    QString& sql = t.statements[plain ? -1 : 0];
    if (sql.isEmpty()) {
      QStringList arrays;
      // Skips the first key, which must be the plant's id, as it is bound as a single number.
      for (const QString& column : (t.keys + t.values).mid(1))
        arrays << QStringLiteral("CAST(? AS %1)").arg(ArrayType(column));
      // unnest with several arrays pairs them by position: element j of each array forms row j,
      // and the plant's id is repeated beside it.
      sql = QStringLiteral("INSERT INTO %1 (%2) SELECT CAST(? AS INTEGER), u.* FROM unnest(%3) AS u")
                .arg(t.name, (t.keys + t.values).join(QStringLiteral(", ")), arrays.join(QStringLiteral(", ")));
      if (!plain)
        sql += QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET %2 WHERE %3")
                   .arg(t.keys.join(QStringLiteral(", ")), t.set, t.differs);
    }
    return sql;
  }

  // The integer arrays of a group row from column `first` on, all of one
  // length; throws ArchiveFailure when any is not.
  static std::vector<std::vector<std::optional<qlonglong>>> IntegerArrays(const QSqlQuery& q, int first, int count) {
    std::vector<std::vector<std::optional<qlonglong>>> out;
    for (int i = first; i < first + count; ++i) {
      auto values = IntegerArray(q.value(i).toString());
      // Callers use positions of the first array to index the others, so a shorter one would be
      // read past its end. A NULL in place of a whole array also ends here, as its empty text does
      // not parse.
      if (!values || (!out.empty() && values->size() != out.front().size()))
        throw ArchiveFailure{QSqlError(QString(), QStringLiteral("unlesbare Werte in einer Zeile der Anlage")),
                             q.lastQuery()};
      out.push_back(std::move(*values));
    }
    return out;
  }
};
}  // namespace

const SqlDialect& SqlDialect::Of(const QString& target) {
  // Built on the first call and kept until the program ends, so the reference returned stays
  // valid. Threads can share the objects because they hold no state; the statement texts live in
  // the tables.
  static const Sqlite sqlite;
  static const Postgres postgres;
  // Any other target counts as a file path, even an empty one, which Sqlite::Connect then refuses.
  if (IsPostgresUrl(target)) return postgres;
  return sqlite;
}
