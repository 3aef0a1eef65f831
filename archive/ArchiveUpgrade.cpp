/*
 * Brings a database to the current tables and keeps PostgreSQL's monthly partitions ahead of the
 * calendar. CreateArchiveSchema reads the schema version first: a current one is checked and gets
 * its coming partitions, anything older goes under the schema lock into one transaction that
 * creates or upgrades the tables and records the version. The version row is what the steps agree
 * on, so it is written after the tables it describes. ArchivePartitions remembers which months it
 * has seen complete and whether its role may add more; its Ensure relies on a transaction opened
 * by the caller.
 */
#include "ArchiveUpgrade.h"

#include <QDate>
#include <map>

#include "ArchiveConnection.h"
#include "ArchiveTables.h"

namespace {
constexpr int kMonthsAhead = 12;

// The tables of versions 1 to 5, with their plant named by text; an upgrade
// renames those that exist and copies their rows (the sums are made anew).
const QStringList kOldTables{QStringLiteral("plants"),    QStringLiteral("samples"),   QStringLiteral("days"),
                             QStringLiteral("months"),    QStringLiteral("inverters"), QStringLiteral("minutes"),
                             QStringLiteral("cycles"),    QStringLiteral("settings"),  QStringLiteral("irradiation_days"),
                             QStringLiteral("alerts"),    QStringLiteral("outgoing"),  QStringLiteral("reported_problems"),
                             QStringLiteral("sites")};
// The suffix is the same whichever of the versions 1 to 5 is upgraded: "samples" becomes
// "samples_v5".
QString Old(const QString& table) { return table + QStringLiteral("_v5"); }

// Months "YYYY-MM" of a text column's values in an old table.
void AddMonthsOf(ArchiveConnection& c, const QString& table, const QString& column, std::set<int>& months) {
  // The old tables hold dates and times as text on PostgreSQL too, so the first seven characters
  // give the month of either: "2024-03-15" and "2024-03-15T10:30" both yield "2024-03". DISTINCT
  // leaves one row per month to read instead of one per sample.
  QSqlQuery q = c.Run(QStringLiteral("SELECT DISTINCT substr(%1, 1, 7) FROM %2").arg(column, table));
  while (q.next()) {
    const QString m = q.value(0).toString();
    bool yearOk = false, monthOk = false;
    const int year = m.left(4).toInt(&yearOk), month = m.mid(5, 2).toInt(&monthOk);
    // Text that is no year and month is passed over. "2024-03" enters the set as 2024 * 12 + 2 =
    // 24290.
    if (yearOk && monthOk && month >= 1 && month <= 12) months.insert(MonthNumber(year, month));
  }
}

// The archive's schema version; none when it has no archive_schema table yet (or cannot say).
std::optional<int> SchemaVersion(ArchiveConnection& c) {
  // Asked outside a transaction, because on PostgreSQL the failure of a missing table would spoil
  // the transaction around it. An empty archive_schema gives one row with NULL, which reads as 0
  // and so counts as older than any real version.
  try {
    QSqlQuery q = c.Run(QStringLiteral("SELECT MAX(version) FROM archive_schema"));
    if (q.next()) return q.value(0).toInt();
  } catch (const ArchiveFailure&) {
  }
  return std::nullopt;
}

// Renames the old layout's tables, makes the new ones and copies every row
// across: the plant's name becomes its id, and on PostgreSQL the text dates
// and times become typed ones.
void UpgradeFromNamedPlants(ArchiveConnection& c) {
  // Must run inside the caller's transaction: tables are renamed, filled and dropped here, and
  // only a rollback brings the old layout back if a step fails.
  const SqlDialect& d = c.Dialect();
  QStringList present;
  // An early version lacks the tables added later, so each later step asks this list before it
  // touches an old table.
  for (const QString& t : kOldTables)
    if (d.TableExists(c, t)) present << t;
  c.Run(QStringLiteral("DROP INDEX IF EXISTS settings_rated_power"));  // version 5's; made anew as settings_fleet
  // The renaming has to come before the CREATE statements: with IF NOT EXISTS they would otherwise
  // find the old table under the same name and leave it as it is.
  for (const QString& t : present) {
    c.Run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(t, Old(t)));
    d.RenameKey(c, Old(t), t);  // the new table's key gets the old one's name
  }
  for (const QString& sql : ArchiveTableStatements(d).mid(1)) c.Run(sql);  // archive_schema stays
  if (d.Partitioned()) {
    // PostgreSQL refuses a row that fits no partition, so the months of the old rows join the
    // months ahead, and their partitions are made before anything is copied.
    std::set<int> months = PartitionMonthsAhead();
    if (present.contains(QStringLiteral("samples"))) AddMonthsOf(c, Old(QStringLiteral("samples")), QStringLiteral("day"), months);
    if (present.contains(QStringLiteral("minutes"))) AddMonthsOf(c, Old(QStringLiteral("minutes")), QStringLiteral("stamp"), months);
    for (const int m : months)
      for (const QString& sql : PartitionStatements(m)) c.Run(sql);
  }

  // Every plant named anywhere, so no row is left without an id.
  QStringList names;
  // UNION drops names found in several tables, which the UNIQUE column would refuse. The insert
  // names only the plant and leaves the id to the database.
  for (const QString& t : {QStringLiteral("plants"), QStringLiteral("outgoing"), QStringLiteral("reported_problems"),
                           QStringLiteral("sites")})
    if (present.contains(t)) names << QStringLiteral("SELECT plant FROM %1").arg(Old(t));
  // With none of these tables present the subquery would be empty and the statement invalid.
  if (!names.isEmpty())
    c.Run(QStringLiteral("INSERT INTO plants (plant) SELECT plant FROM (%1) AS n ORDER BY plant")
              .arg(names.join(QStringLiteral(" UNION "))));

  // Three patterns for reading an old column, still holding %1 for its name: text turned into a
  // date, text turned into a time, and the value as it is ("o.power_w").
  const QString date = d.DateOfText(QStringLiteral("o.%1"));
  const QString stamp = d.StampOfText(QStringLiteral("o.%1"));
  const QString plain = QStringLiteral("o.%1");
  // A table's columns, each with a pointer to one of the three patterns above; those locals have
  // to outlive the list. The plant is not listed, since its id is put in front for every table.
  struct Copy {
    QString table;
    QList<std::pair<QString, const QString*>> columns;
  };
  QList<std::pair<QString, const QString*>> minutes{{QStringLiteral("stamp"), &stamp}};
  for (int k = 1; k <= kArchiveInverters; ++k) minutes.push_back({QStringLiteral("p%1").arg(k), &plain});
  // Columns are matched by name, so their order here need not be that of the new table: cycles
  // lists blocks last, the new table has it before power_w. A column left out here is not carried
  // over. irradiation_days has no entry because its sums are computed again from the samples.
  const QList<Copy> copies{
      {QStringLiteral("samples"),
       {{QStringLiteral("day"), &date}, {QStringLiteral("idx"), &plain}, {QStringLiteral("power_w"), &plain},
        {QStringLiteral("irradiation_w_m2"), &plain}}},
      {QStringLiteral("days"), {{QStringLiteral("day"), &date}, {QStringLiteral("energy_wh"), &plain}}},
      {QStringLiteral("months"), {{QStringLiteral("month"), &plain}, {QStringLiteral("energy_wh"), &plain}}},
      {QStringLiteral("inverters"),
       {{QStringLiteral("day"), &date}, {QStringLiteral("inverter"), &plain}, {QStringLiteral("power_w"), &plain},
        {QStringLiteral("today_wh"), &plain}, {QStringLiteral("year_wh"), &plain}}},
      {QStringLiteral("minutes"), minutes},
      {QStringLiteral("cycles"),
       {{QStringLiteral("stamp"), &stamp}, {QStringLiteral("power_w"), &plain}, {QStringLiteral("today_wh"), &plain},
        {QStringLiteral("blocks"), &plain}}},
      {QStringLiteral("settings"),
       {{QStringLiteral("day"), &date}, {QStringLiteral("word"), &plain}, {QStringLiteral("value"), &plain}}},
      {QStringLiteral("alerts"),
       {{QStringLiteral("stamp"), &stamp}, {QStringLiteral("subject"), &plain}, {QStringLiteral("problem"), &plain}}},
      {QStringLiteral("outgoing"),
       {{QStringLiteral("id"), &plain}, {QStringLiteral("channel"), &plain}, {QStringLiteral("created_ms"), &plain},
        {QStringLiteral("subject"), &plain}, {QStringLiteral("body"), &plain}, {QStringLiteral("urgent"), &plain},
        {QStringLiteral("tags"), &plain}, {QStringLiteral("attachment_name"), &plain},
        {QStringLiteral("attachment"), &plain}, {QStringLiteral("attempts"), &plain},
        {QStringLiteral("next_try_ms"), &plain}}},
      {QStringLiteral("reported_problems"),
       {{QStringLiteral("problem"), &plain}, {QStringLiteral("reported"), &plain}, {QStringLiteral("sent_at_ms"), &plain}}},
      {QStringLiteral("sites"),
       {{QStringLiteral("latitude_deg"), &plain}, {QStringLiteral("longitude_deg"), &plain},
        {QStringLiteral("altitude_m"), &plain}, {QStringLiteral("tilt_deg"), &plain},
        {QStringLiteral("azimuth_deg"), &plain}, {QStringLiteral("time_zone"), &plain},
        {QStringLiteral("logger_dst"), &plain}}},
  };
  for (const Copy& copy : copies) {
    if (!present.contains(copy.table)) continue;
    // Both lists grow in step, so position n of one belongs to position n of the other. For days
    // this gives: INSERT INTO days (plant_id, day, energy_wh) SELECT p.id, the date form of o.day,
    // o.energy_wh FROM days_v5 o, joined to plants by name.
    QStringList into{QStringLiteral("plant_id")}, from{QStringLiteral("p.id")};
    for (const auto& [column, form] : copy.columns) {
      into << column;
      from << form->arg(column);
    }
    c.Run(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 o JOIN plants p ON p.plant = o.plant")
              .arg(copy.table, into.join(QStringLiteral(", ")), from.join(QStringLiteral(", ")), Old(copy.table)));
  }
  // The day sums of every day archived.
  for (const DaySum sum : {DaySum::Energy, DaySum::Inverters, DaySum::Irradiation, DaySum::Settings})
    c.Run(DaySumStatement(sum, QStringLiteral("TRUE")));
  // Comes last, when the copies and the sums built from them are complete. This also removes the
  // old tables that were renamed but not copied.
  for (const QString& t : present) c.Run(QStringLiteral("DROP TABLE %1").arg(Old(t)));
}
}  // namespace

// Month numbers run on across the turn of a year, so no case is needed for it. In May 2024 the
// number is 24292 and the set runs from 24291 to 24304, April 2024 to May 2025: 14 months, both
// ends included.
std::set<int> PartitionMonthsAhead() {
  const QDate today = QDate::currentDate();
  const int now = MonthNumber(today.year(), today.month());
  std::set<int> months;
  for (int m = now - 1; m <= now + kMonthsAhead; ++m) months.insert(m);
  return months;
}

// The set is sorted, so the months appear in calendar order, as in "2024-05, 2024-06".
QString ArchivePartitions::Refusal(const std::set<int>& missing) {
  QStringList months;
  for (const int m : missing) months << MonthText(m);
  return QStringLiteral("für %1 hat das Archiv noch keine Partition; der Eigentümer legt sie mit "
                        "quorvan-archive init --from DATUM an")
      .arg(months.join(QStringLiteral(", ")));
}

// Works from cheap to costly: the remembered months, then the catalogue, then the role's rights,
// and only then the lock and the CREATE statements. Once its months are known to be present, a
// call sends no SQL.
std::set<int> ArchivePartitions::Ensure(ArchiveConnection& c, const std::set<int>& months) {
  if (!c.Dialect().Partitioned()) return {};
  const auto missing = [&] {
    // Computed afresh at each call, so it reflects what refresh has added to present_ in between.
    std::set<int> out;
    for (const int m : months)
      if (!present_.count(m)) out.insert(m);
    return out;
  };
  if (missing().empty()) return {};
  // Months whose sample and minute partitions both exist.
  const auto refresh = [&] {
    // Counts the partitions found per month. The indexes of partitions are marked as partitions
    // too, hence relkind 'r', and current_schema() keeps out another archive in the same database.
    // In "samples_y2024m01" the "_y" is at 7, so the year is read from 9 and the month from 14.
    std::map<int, int> tables;
    QSqlQuery q = c.Run(QStringLiteral("SELECT relname FROM pg_class WHERE relispartition AND relkind = 'r' AND "
                                       "relnamespace = CAST(current_schema() AS regnamespace) AND "
                                       "(relname LIKE 'samples_y%' OR relname LIKE 'minutes_y%')"));
    while (q.next()) {
      const QString name = q.value(0).toString();
      const int at = name.indexOf(QLatin1String("_y"));
      bool yearOk = false, monthOk = false;
      const int year = name.mid(at + 2, 4).toInt(&yearOk), month = name.mid(at + 7, 2).toInt(&monthOk);
      if (yearOk && monthOk) ++tables[MonthNumber(year, month)];
    }
    // Two means samples and minutes both have the month. With only one of them it stays missing,
    // and IF NOT EXISTS later adds just the other.
    for (const auto& [m, n] : tables)
      if (n == 2) present_.insert(m);
  };
  refresh();
  if (missing().empty()) return {};
  // Asked once per object and remembered. Asking beats trying: a refused CREATE would abort the
  // caller's transaction on PostgreSQL, along with the rows it writes.
  if (mayCreate_ < 0) {
    QSqlQuery q = c.Run(QStringLiteral("SELECT pg_has_role(relowner, 'USAGE') FROM pg_class WHERE oid = CAST('samples' AS regclass)"));
    mayCreate_ = q.next() && q.value(0).toBool() ? 1 : 0;
  }
  if (!mayCreate_) return missing();
  // One creator at a time; what another made meanwhile is not made again.
  c.Run(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLockKey));
  // The lock lasts until the transaction ends, so a second program waits here until the first
  // one's partitions are committed.
  refresh();
  for (const int m : missing())
    for (const QString& sql : PartitionStatements(m)) c.Run(sql);
  // Known only once the transaction is kept; until then it is asked again.
  present_.clear();
  return {};
}

bool CreateArchiveSchema(ArchiveConnection& c, QString* error) {
  const SqlDialect& d = c.Dialect();
  // Schema statements only for a missing or older schema, so a role
  // without CREATE can write an archive its owner set up.
  if (const std::optional<int> version = SchemaVersion(c); version && *version >= kArchiveSchemaVersion) {
    // Versions above the known one also take this branch, and the check is what turns them away.
    if (!CheckArchiveSchema(c, error)) return false;
    // The owner makes the coming months' partitions whenever it opens the archive.
    ArchivePartitions partitions;
    QString reason;
    // The months Ensure returns are ignored on purpose here: a role that may not create partitions
    // can still open the archive. Only a failing statement counts as an error.
    if (d.Partitioned() && !c.Transaction([&] { partitions.Ensure(c, PartitionMonthsAhead()); }, &reason)) {
      if (error) *error = QStringLiteral("kann nicht angelegt werden: %1").arg(reason);
      return false;
    }
    return true;
  }
  try {
    // Taken before the transaction and released after it, so the next program to get the lock
    // finds the tables committed. It needs its own catch because it runs outside Transaction,
    // which reports through reason.
    d.LockSchema(c);
  } catch (const ArchiveFailure& f) {
    if (error) *error = QStringLiteral("kann nicht angelegt werden: %1").arg(ArchiveFailureReason(f.error));
    return false;
  }
  QString reason;
  const bool ok = c.Transaction(
      [&] {
        // An upgrade runs every CREATE ... IF NOT EXISTS again: no notice for each that exists.
        d.QuietCreates(c);
        // With this table in place the query below cannot fail for want of it. The version is read
        // again because another program may have changed it before the lock was obtained.
        c.Run(ArchiveTableStatements(d).front());  // archive_schema
        QSqlQuery q = c.Run(QStringLiteral("SELECT MAX(version) FROM archive_schema"));
        const QVariant version = q.next() ? q.value(0) : QVariant();
        // Closes the SELECT before tables are changed; on SQLite an open one can block a DROP
        // TABLE on the same connection.
        q.finish();
        // Leaves only the transaction's body: the lock is still released and the schema still
        // checked below.
        if (!version.isNull() && version.toInt() >= kArchiveSchemaVersion) return;  // another program was first
        // Versions 1 to 5 name plants by text and need their rows copied. A new database, or
        // version 6, only needs what is missing, which the CREATE statements add without touching
        // existing tables.
        if (!version.isNull() && version.toInt() < 6) {
          UpgradeFromNamedPlants(c);
        } else {
          for (const QString& sql : ArchiveTableStatements(d).mid(1)) c.Run(sql);
          if (d.Partitioned())
            for (const int m : PartitionMonthsAhead())
              for (const QString& sql : PartitionStatements(m)) c.Run(sql);
        }
        // NULL means no version row yet, so one is inserted; otherwise it is updated, which keeps
        // the table at a single row. A rollback undoes the version together with the tables.
        if (version.isNull())
          c.Run(QStringLiteral("INSERT INTO archive_schema (version) VALUES (?)"), {kArchiveSchemaVersion});
        else
          c.Run(QStringLiteral("UPDATE archive_schema SET version = ?"), {kArchiveSchemaVersion});
      },
      &reason);
  if (!ok && error) *error = QStringLiteral("kann nicht angelegt werden: %1").arg(reason);
  d.UnlockSchema(c);
  // The check is skipped after a failure, so the reason already in *error is kept.
  return ok && CheckArchiveSchema(c, error);
}

// Only reads, so a role without any right to create can call it. Exactly the current version
// passes; a missing archive_schema table arrives as an ArchiveFailure and is reported as
// unreadable.
bool CheckArchiveSchema(ArchiveConnection& c, QString* error) {
  try {
    QSqlQuery q = c.Run(QStringLiteral("SELECT MAX(version) FROM archive_schema"));
    // An empty archive_schema gives NULL and so 0, which the test for versions below 1 reports as
    // no archive.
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
    if (version < kArchiveSchemaVersion) {
      if (error)
        *error = QStringLiteral("hat ein älteres Schema (%1); der Eigentümer bringt es mit quorvan-archive init auf %2")
                     .arg(version)
                     .arg(kArchiveSchemaVersion);
      return false;
    }
    return true;
  } catch (const ArchiveFailure& f) {
    if (error) *error = QStringLiteral("kann nicht gelesen werden: %1").arg(ArchiveFailureReason(f.error));
    return false;
  }
}
