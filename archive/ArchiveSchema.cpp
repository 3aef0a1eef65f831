/*
 * Creates the archive's tables, brings an older database up to the current version and checks that
 * a database can be used. Writers enter through CreateArchiveSchema, which goes straight to the
 * check when the stored version is current, and otherwise runs the CREATE statements and the
 * upgrade steps in one transaction. The number in archive_schema picks the path, so it is written
 * last, after the tables and steps it stands for. CheckArchiveSchema has the final word for
 * writers and is the whole test for a read-only open.
 */
#include "ArchiveSchema.h"

#include "ArchiveConnection.h"
#include "ArchiveRecords.h"

namespace {
// Held while a PostgreSQL archive's tables are created: "qvan" in ASCII.
constexpr qint64 kSchemaLockKey = 0x7176616e;
}  // namespace

// Puts the numbers 1 to kArchiveInverters into the format, so "p%1 BIGINT" becomes "p1 BIGINT, p2
// BIGINT, ...". The CREATE statement and the readers share it, and ArchiveStore::RebuildDay relies
// on its order to match a result column to an inverter.
QString MinuteColumns(const QString& format) {
  QStringList columns;
  for (int k = 1; k <= kArchiveInverters; ++k) columns << format.arg(k);
  return columns.join(QStringLiteral(", "));
}

// The order counts: an index has to follow the table it is on. IF NOT EXISTS skips a table that is
// already there even when its columns differ, so changing an existing table takes a step in
// ArchiveSchemaUpgrade as well.
QStringList ArchiveSchemaStatements() {
  return {
      QStringLiteral("CREATE TABLE IF NOT EXISTS archive_schema (version INTEGER NOT NULL)"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS plants (plant TEXT NOT NULL PRIMARY KEY)"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS samples (plant TEXT NOT NULL, day TEXT NOT NULL, "
                     "idx INTEGER NOT NULL, power_w BIGINT NOT NULL, irradiation_w_m2 BIGINT, "
                     "PRIMARY KEY (plant, day, idx))"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS days (plant TEXT NOT NULL, day TEXT NOT NULL, "
                     "energy_wh BIGINT NOT NULL, PRIMARY KEY (plant, day))"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS months (plant TEXT NOT NULL, month TEXT NOT NULL, "
                     "energy_wh BIGINT NOT NULL, PRIMARY KEY (plant, month))"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS inverters (plant TEXT NOT NULL, day TEXT NOT NULL, "
                     "inverter INTEGER NOT NULL, power_w BIGINT NOT NULL, today_wh BIGINT NOT NULL, "
                     "year_wh BIGINT NOT NULL, PRIMARY KEY (plant, day, inverter))"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS minutes (plant TEXT NOT NULL, stamp TEXT NOT NULL, %1, "
                     "PRIMARY KEY (plant, stamp))")
          .arg(MinuteColumns(QStringLiteral("p%1 BIGINT"))),
      QStringLiteral("CREATE TABLE IF NOT EXISTS cycles (plant TEXT NOT NULL, stamp TEXT NOT NULL, "
                     "power_w BIGINT, today_wh BIGINT, blocks INTEGER NOT NULL, PRIMARY KEY (plant, stamp))"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS settings (plant TEXT NOT NULL, day TEXT NOT NULL, "
                     "word INTEGER NOT NULL, value BIGINT NOT NULL, PRIMARY KEY (plant, day, word))"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS irradiation_days (plant TEXT NOT NULL, day TEXT NOT NULL, "
                     "samples INTEGER NOT NULL, sum_w_m2 BIGINT, PRIMARY KEY (plant, day))"),
      // The fleet reads every plant's rated power at once: its rows alone, in key order.
      QStringLiteral("CREATE INDEX IF NOT EXISTS settings_rated_power ON settings (plant, day, value) WHERE word = %1")
          .arg(SettingsKey(PlantLayout::kRatedPower)),
      QStringLiteral("CREATE TABLE IF NOT EXISTS alerts (plant TEXT NOT NULL, stamp TEXT NOT NULL, "
                     "subject TEXT NOT NULL, problem INTEGER NOT NULL, PRIMARY KEY (plant, stamp, subject))"),
      // Messages to the owner until they are delivered (or given up after a day), one row per
      // way of delivery; times are ms since 1970, the attachment is base64 text.
      QStringLiteral("CREATE TABLE IF NOT EXISTS outgoing (plant TEXT NOT NULL, id TEXT NOT NULL, "
                     "channel TEXT NOT NULL, created_ms BIGINT NOT NULL, subject TEXT NOT NULL, body TEXT NOT NULL, "
                     "urgent INTEGER NOT NULL, tags TEXT NOT NULL, attachment_name TEXT NOT NULL, "
                     "attachment TEXT NOT NULL, attempts INTEGER NOT NULL, next_try_ms BIGINT NOT NULL, "
                     "PRIMARY KEY (plant, id, channel))"),
      // What the latest message of each problem said, so a restart neither repeats nor loses one.
      QStringLiteral("CREATE TABLE IF NOT EXISTS reported_problems (plant TEXT NOT NULL, problem TEXT NOT NULL, "
                     "reported INTEGER NOT NULL, sent_at_ms BIGINT, PRIMARY KEY (plant, problem))"),
      // Where the plant's modules are and how its logger's clock relates to UTC.
      QStringLiteral("CREATE TABLE IF NOT EXISTS sites (plant TEXT NOT NULL PRIMARY KEY, "
                     "latitude_deg DOUBLE PRECISION NOT NULL, longitude_deg DOUBLE PRECISION NOT NULL, "
                     "altitude_m DOUBLE PRECISION NOT NULL, tilt_deg DOUBLE PRECISION NOT NULL, "
                     "azimuth_deg DOUBLE PRECISION NOT NULL, time_zone TEXT NOT NULL, logger_dst INTEGER NOT NULL)"),
  };
}

// Needs at least one day: 3 gives "IN (?, ?, ?)", bound after the plant. The sums are computed
// anew from the samples, not added to, so a repeated run gives the same result. COUNT of the
// column skips NULL, so a day without sensor values gets 0 samples and a NULL sum; a day without
// sample rows forms no group and its row stays as it was.
QString IrradiationDayUpdate(int days) {
  return QStringLiteral("INSERT INTO irradiation_days (plant, day, samples, sum_w_m2) "
                        "SELECT plant, day, COUNT(irradiation_w_m2), SUM(irradiation_w_m2) FROM samples "
                        "WHERE plant = ? AND day IN (%1) GROUP BY plant, day "
                        "ON CONFLICT (plant, day) DO UPDATE SET samples = excluded.samples, sum_w_m2 = excluded.sum_w_m2")
      .arg(QStringList(days, QStringLiteral("?")).join(QStringLiteral(", ")));
}

// Takes the version stored before the upgrade. The steps run after the CREATE statements and in
// the same transaction, so they may use the new tables.
QStringList ArchiveSchemaUpgrade(int version) {
  QStringList steps;
  // DO NOTHING keeps sums that are already there. The WHERE drops no row, as day is NOT NULL, but
  // without one SQLite's parser can take the ON of the upsert for a join condition.
  if (version < 2)  // the tables exist by now; the days archived before get their sums
    steps << QStringLiteral("INSERT INTO irradiation_days (plant, day, samples, sum_w_m2) "
                            "SELECT plant, day, COUNT(irradiation_w_m2), SUM(irradiation_w_m2) FROM samples "
                            "WHERE day IS NOT NULL GROUP BY plant, day ON CONFLICT (plant, day) DO NOTHING");
  return steps;
}

bool CreateArchiveSchema(ArchiveConnection& c, QString* error) {
  {
    // Schema statements only for a missing or older schema, so a role
    // without CREATE can write an archive its owner set up.
    QSqlQuery q(c.Database());
    // Uses exec and not c.Run because a missing table is expected here: exec returns false where
    // Run would throw. An empty table yields NULL, read as 0, and also goes on to the creation. A
    // version above the known one takes the early return, and the check refuses it.
    if (q.exec(QStringLiteral("SELECT MAX(version) FROM archive_schema")) && q.next() &&
        q.value(0).toInt() >= kArchiveSchemaVersion)
      return CheckArchiveSchema(c, error);
  }
  // The lock belongs to the session, not to a transaction, so it is taken before the transaction
  // starts and spans its commit. A second program waits here until the first has released it.
  if (c.Postgres()) {
    try {
      c.Run(QStringLiteral("SELECT pg_advisory_lock(?)"), {kSchemaLockKey});
    } catch (const ArchiveFailure& f) {
      if (error) *error = QStringLiteral("kann nicht angelegt werden: %1").arg(ArchiveFailureReason(f.error));
      return false;
    }
  }
  QString reason;
  const bool ok = c.Transaction(
      [&] {
        for (const QString& sql : ArchiveSchemaStatements()) c.Run(sql);
        // Read again under the lock, since another program may have created or upgraded the schema
        // while this one waited. In that case neither branch below applies.
        QSqlQuery q = c.Run(QStringLiteral("SELECT MAX(version) FROM archive_schema"));
        const QVariant version = q.next() ? q.value(0) : QVariant();
        q.finish();
        // NULL means the table has no row: a new archive, which gets the current version directly
        // and has no old rows to upgrade.
        if (version.isNull()) {
          c.Run(QStringLiteral("INSERT INTO archive_schema (version) VALUES (?)"), {kArchiveSchemaVersion});
        } else if (version.toInt() < kArchiveSchemaVersion) {
          for (const QString& sql : ArchiveSchemaUpgrade(version.toInt())) c.Run(sql);
          // Has no WHERE because the table holds a single row; the INSERT above runs only while it
          // is empty.
          c.Run(QStringLiteral("UPDATE archive_schema SET version = ?"), {kArchiveSchemaVersion});
        }
      },
      &reason);
  if (!ok && error) *error = QStringLiteral("kann nicht angelegt werden: %1").arg(reason);
  // Reached after a failed transaction too: a rollback does not release a session lock, and others
  // would keep waiting while this connection lives. The outcome of the unlock does not change the
  // result.
  if (c.Postgres()) {
    QSqlQuery q(c.Database());
    q.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kSchemaLockKey));
  }
  return ok && CheckArchiveSchema(c, error);
}

// Accepts versions from 1 up to kArchiveSchemaVersion. An empty version table counts as 0 and so
// as no archive, while a missing one makes Run throw and is reported as unreadable. The texts are
// sentence ends; ArchiveStore::Open puts "Archiv" and the target in front.
bool CheckArchiveSchema(ArchiveConnection& c, QString* error) {
  try {
    QSqlQuery q = c.Run(QStringLiteral("SELECT MAX(version) FROM archive_schema"));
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
  } catch (const ArchiveFailure& f) {
    if (error) *error = QStringLiteral("kann nicht gelesen werden: %1").arg(ArchiveFailureReason(f.error));
    return false;
  }
}
