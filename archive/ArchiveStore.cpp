/*
 * Opens an archive and serves its writes, partition upkeep, day lists, summary, CSV export and the
 * rebuilding of a day's plant image. Open creates or checks the schema before a store exists, so
 * the other methods can count on the tables. Write compares each batch with what was last written
 * for the plant and sends the difference in one transaction; WriteNew skips the comparison and
 * forgets that memory. Database failures arrive as ArchiveFailure and leave as false, an empty or
 * partial result, or an error text.
 */
#include "ArchiveStore.h"

#include <QSqlQuery>
#include <map>

#include "ArchiveConnection.h"
#include "ArchiveKeys.h"
#include "ArchiveTables.h"
#include "ArchiveUpgrade.h"
#include "CsvWriter.h"
#include "DayRebuilder.h"
#include "GermanFormat.h"
#include "RecordMap.h"
#include "RowStore.h"

using namespace ArchiveKeys;

// Open hands this to a store only once `connection` is set and the schema accepted, so the methods
// use the connection without a null test.
struct ArchiveStore::Impl {
  std::unique_ptr<ArchiveConnection> connection;
  // Per plant, the rows of the last successful Write. It may hold only what the archive holds too,
  // or a later Write would skip rows that are missing there.
  std::map<QString, RecordMap> lastWritten;
  std::map<QString, qlonglong> plantIds;  // of plants whose row is kept
  ArchivePartitions partitions;

  // Writes `records` of `plant` in one transaction.
  bool WriteRows(const QString& plant, const ArchiveRecords& records, QString* error, bool fresh = false) {
    ArchiveConnection& c = *connection;
    qlonglong id = 0;
    const bool ok = c.Transaction(
        [&] {
          // Comes before any row is written. One month without a partition refuses the whole
          // batch: the throw ends the transaction, and the refusal text becomes its error.
          if (const std::set<int> missing = partitions.Ensure(c, ArchiveMonthsOf(records)); !missing.empty()) {
            const QString why = ArchivePartitions::Refusal(missing);
            throw ArchiveFailure{QSqlError(QString(), why, QSqlError::StatementError), QStringLiteral("partitions")};
          }
          const auto known = plantIds.find(plant);
          id = known != plantIds.end() ? known->second : ArchivePlantId(c, plant);
          WriteArchiveRows(c, id, records, fresh);
        },
        error);
    // Remembered only after the commit, so that an id from a rolled back transaction is never
    // reused.
    if (ok) plantIds[plant] = id;
    return ok;
  }
};

ArchiveStore::ArchiveStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
ArchiveStore::~ArchiveStore() = default;
ArchiveConnection& ArchiveStore::Connection() { return *impl_->connection; }

// Returns null on failure. When the connection cannot be opened, the text in *error is left to
// ArchiveConnection::Open; a schema problem is reported with the target's name. Only a writable
// open may create or upgrade tables.
std::unique_ptr<ArchiveStore> ArchiveStore::Open(const QString& target, bool readOnly, QString* error) {
  auto impl = std::make_unique<Impl>();
  impl->connection = ArchiveConnection::Open(target, readOnly, error);
  if (!impl->connection) return nullptr;
  QString why;
  const bool ok = readOnly ? CheckArchiveSchema(*impl->connection, &why) : CreateArchiveSchema(*impl->connection, &why);
  if (!ok) {
    // Both values go into one arg call, so a "%2" within the target is not taken for a place
    // marker.
    if (error) *error = QStringLiteral("Archiv %1 %2").arg(target, why);
    return nullptr;
  }
  return std::unique_ptr<ArchiveStore>(new ArchiveStore(std::move(impl)));
}

bool ArchiveStore::Write(const QString& plant, const ArchiveRecords& records, QString* error) {
  if (!ValidPlantName(plant)) {
    if (error) *error = QStringLiteral("Ungültiger Anlagenname \"%1\"").arg(plant);
    return false;
  }
  if (impl_->connection->ReadOnly()) {
    if (error) *error = QStringLiteral("Das Archiv ist nur zum Lesen geöffnet");
    return false;
  }
  RecordMap& last = impl_->lastWritten[plant];
  const ArchiveRecords changed = last.Changed(records);
  // Nothing changed since the last batch, so no transaction is needed. With an empty memory even
  // an empty batch goes on, and so still reaches the lookup of the plant's id.
  if (changed.Empty() && !last.empty()) return true;
  const bool ok = impl_->WriteRows(plant, changed, error);
  // Emptied whatever the outcome. After a success it takes the full batch, not just the changed
  // rows, since the unchanged ones are in the archive as well; after a failure it stays empty, so
  // the next Write sends everything again.
  last.Clear();
  if (ok) last.Add(records);
  return ok;
}

// Writes all rows without comparing, with `fresh` set for WriteArchiveRows. The memory stays empty
// afterwards, so the next Write of this plant sends its whole batch.
bool ArchiveStore::WriteNew(const QString& plant, const ArchiveRecords& records, QString* error) {
  if (!ValidPlantName(plant) || impl_->connection->ReadOnly()) return Write(plant, records, error);  // its refusal
  impl_->lastWritten.erase(plant);  // what it remembers is no longer what the archive holds
  return impl_->WriteRows(plant, records, error, true);
}

bool ArchiveStore::MakePartitions(const QDate& from, QString* error) {
  std::set<int> months = PartitionMonthsAhead();
  const int ahead = *months.begin();
  // Fills the gap between `from` and the first month ahead. From November 2024 (2024 * 12 + 10 =
  // 24298) with January 2025 (24300) as the first, it adds 24298 and 24299; a later `from` adds
  // nothing.
  for (int m = MonthNumber(from.year(), from.month()); m < ahead; ++m) months.insert(m);
  std::set<int> missing;
  if (!impl_->connection->Transaction([&] { missing = impl_->partitions.Ensure(*impl_->connection, months); }, error))
    return false;
  // Months still missing do not undo the others: nothing was thrown, so partitions that Ensure did
  // make are committed even though the result is false.
  if (!missing.empty() && error)
    *error = QStringLiteral("Nur der Eigentümer des Archivs kann die Partitionen der Monate anlegen");
  return missing.empty();
}

// A failed query answers false just like an unknown plant, so ExportCsv and RebuildDay give the
// same message for both.
bool ArchiveStore::HasPlant(const QString& plant) {
  if (!ValidPlantName(plant)) return false;
  try {
    QSqlQuery q = impl_->connection->Run(QStringLiteral("SELECT 1 FROM plants WHERE plant = ?"), {plant});
    return q.next();
  } catch (const ArchiveFailure&) {
    return false;
  }
}

bool ArchiveStore::ExportCsv(const QString& plant, const CsvQuery& query, std::string& csv, QString* error) {
  csv.clear();
  if (!HasPlant(plant)) {
    if (error) *error = QStringLiteral("Anlage \"%1\" ist nicht im Archiv").arg(plant);
    return false;
  }
  try {
    WriteArchiveCsv(*impl_->connection, plant, query, csv);
  } catch (const ArchiveFailure& f) {
    // Drops the part written before the failure, so the caller gets a complete export or an empty
    // string.
    csv.clear();
    if (error) *error = QStringLiteral("Archiv kann nicht gelesen werden: %1").arg(ArchiveFailureReason(f.error));
    return false;
  }
  return true;
}

namespace {
// Days that have any row of the logger's day (not only a daily-table entry);
// with `dailyTable`, also the days of the daily table (the archive's whole span).
QString DaysUnion(const SqlDialect& dialect, bool dailyTable = false) {
  // UNION also removes duplicates, so a day found in several tables comes out once. Date columns
  // use a closed range, time columns a half-open one. Each branch takes three values, plant, start
  // and end, in the order DaysUnionValues lists them; a new branch needs its values there at the
  // same place.
  return QStringLiteral(
             "SELECT day AS d FROM samples WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ? "
             "UNION SELECT day FROM inverters WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ? "
             "UNION SELECT day FROM settings WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ? "
             "UNION SELECT %1 FROM cycles WHERE " ARCHIVE_PLANT_IS " AND stamp >= ? AND stamp < ? "
             "UNION SELECT %1 FROM minutes WHERE " ARCHIVE_PLANT_IS " AND stamp >= ? AND stamp < ?%2")
      .arg(dialect.StampDay(QStringLiteral("stamp")),
           dailyTable ? QStringLiteral(" UNION SELECT day FROM days WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ?")
                      : QString());
}
QVariantList DaysUnionValues(const QString& plant, const QString& from, const QString& to, bool dailyTable = false) {
  // "2024-05-03T24:00" sorts after "2024-05-03T23:59" as text, and PostgreSQL reads it as the
  // following midnight, so "<" takes in the whole last day. The plain start date sorts before all
  // times of its day.
  const QString toTime = to + QStringLiteral("T24:00");
  QVariantList values{plant, from, to, plant, from, to, plant, from, to, plant, from, toTime, plant, from, toTime};
  if (dailyTable) values << plant << from << to;
  return values;
}
}  // namespace

// Ascending, each day once. Invalid arguments and a failed query both give an empty list.
std::vector<QDate> ArchiveStore::DaysWithData(const QString& plant, const QDate& from, const QDate& to) {
  std::vector<QDate> days;
  if (!ValidPlantName(plant) || !from.isValid() || !to.isValid()) return days;
  try {
    QSqlQuery q = impl_->connection->Run(DaysUnion(impl_->connection->Dialect()) + QStringLiteral(" ORDER BY 1"),
                             DaysUnionValues(plant, DateKey(from), DateKey(to)));
    while (q.next()) days.push_back(QDate::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd")));
  } catch (const ArchiveFailure&) {
    days.clear();
  }
  return days;
}

// A failure ends the collection without a report: what was gathered so far is returned, so plants
// may be listed without a range or with only some of their counts.
ArchiveInfo ArchiveStore::Info() {
  ArchiveInfo info;
  try {
    QSqlQuery plants = impl_->connection->Run(QStringLiteral("SELECT plant FROM plants ORDER BY plant"));
    while (plants.next()) info.plants.push_back({plants.value(0).toString(), {}, {}, {}});
    plants.finish();
    for (ArchiveInfo::Plant& p : info.plants) {
      QSqlQuery range = impl_->connection->Run(
          QStringLiteral("SELECT MIN(d), MAX(d) FROM (%1) AS t").arg(DaysUnion(impl_->connection->Dialect(), true)),
          DaysUnionValues(p.name, kFirstDateKey, kLastDateKey, true));
      // MIN over no rows still returns one row, holding NULL; the plant's first and last day then
      // stay unset.
      if (range.next() && !range.value(0).isNull()) {
        p.first = QDate::fromString(range.value(0).toString(), QStringLiteral("yyyy-MM-dd"));
        p.last = QDate::fromString(range.value(1).toString(), QStringLiteral("yyyy-MM-dd"));
      }
      range.finish();
      // A row of `minutes` holds one value per inverter, so its values are counted and not its
      // rows: COUNT(p1) + COUNT(p2) + ... skips NULL, and two minutes with three inverters each
      // count as 6.
      const std::pair<const char*, QString> counts[] = {
          {"days", QStringLiteral("COUNT(*)")},    {"months", QStringLiteral("COUNT(*)")},
          {"samples", QStringLiteral("COUNT(*)")}, {"inverters", QStringLiteral("COUNT(*)")},
          {"minutes", MinuteColumns(QStringLiteral("COUNT(p%1)")).replace(QStringLiteral(", "), QStringLiteral(" + "))},
          {"cycles", QStringLiteral("COUNT(*)")},  {"settings", QStringLiteral("COUNT(*)")},
          {"alerts", QStringLiteral("COUNT(*)")},
      };
      for (const auto& [table, count] : counts) {
        QSqlQuery q = impl_->connection->Run(QStringLiteral("SELECT %1 FROM %2 WHERE " ARCHIVE_PLANT_IS).arg(count, QLatin1String(table)),
                                 {p.name});
        p.rows.emplace_back(QLatin1String(table), q.next() ? q.value(0).toLongLong() : 0);
      }
    }
    info.sizeBytes = impl_->connection->Dialect().SizeBytes(*impl_->connection);
  } catch (const ArchiveFailure&) {
  }
  return info;
}

// Gathers the day's rows, and the earlier ones the image needs, into ArchivedDayRows and lets
// RebuildDayImage turn them into an image. Each query has its own block, so it is closed before
// the next one starts.
std::optional<PlantDataImage> ArchiveStore::RebuildDay(const QString& plant, const QDate& day, QString* error) {
  const auto fail = [&](const QString& text) -> std::optional<PlantDataImage> {
    if (error) *error = text;
    return std::nullopt;
  };
  if (!ValidPlantName(plant) || !HasPlant(plant)) return fail(QStringLiteral("Anlage \"%1\" ist nicht im Archiv").arg(plant));
  if (!day.isValid() || day.year() < 1901 || day.year() > 9999) return fail(QStringLiteral("Ungültiges Datum"));
  // The daily table is not asked here, so a day that has only its energy there cannot be rebuilt.
  if (DaysWithData(plant, day, day).empty())
    return fail(QStringLiteral("Für den %1 ist nichts archiviert").arg(GermanDate(day)));
  const QString key = DateKey(day);
  ArchiveConnection& c = *impl_->connection;
  ArchivedDayRows rows;
  rows.day = day;
  try {
    // The day's last archived cycle, else the day's end.
    std::optional<QString> newest;
    {
      QSqlQuery q = c.Run(QStringLiteral("SELECT CAST(MAX(stamp) AS TEXT) FROM cycles WHERE " ARCHIVE_PLANT_IS
                                         " AND stamp >= ? AND stamp < ?"),
                          {plant, key, key + QStringLiteral("T24:00")});
      // MAX gives NULL when the day has no cycle, and `newest` stays empty. StampKey brings the
      // text of either database to one form.
      if (q.next() && !q.value(0).isNull()) newest = StampKey(q.value(0).toString());
    }
    // Has to be set before the minutes are read, as their range is derived from it.
    rows.at = RebuildTime(day, newest);
    {
      // The words are unsigned 32-bit values kept as BIGINT: 4294967295 would not fit a signed
      // 32-bit integer, hence the read as 64 bits before narrowing.
      QSqlQuery q = c.Run(QStringLiteral("SELECT word, value FROM settings WHERE " ARCHIVE_PLANT_IS " AND day = ?"), {plant, key});
      while (q.next()) rows.settings[q.value(0).toInt()] = std::uint32_t(q.value(1).toLongLong());
    }
    {
      // Takes the two days before as well: for 2024-03-01 the range starts at 2024-02-28. A NULL
      // irradiation stays empty and does not become 0.
      QSqlQuery q = c.Run(QStringLiteral("SELECT day, idx, power_w, irradiation_w_m2 FROM samples "
                                         "WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ?"),
                          {plant, DateKey(day.addDays(-2)), key});
      while (q.next()) {
        ArchivedDayRows::Sample s{DateOfKey(q.value(0).toString()), q.value(1).toInt(), q.value(2).toLongLong(), {}};
        if (!q.value(3).isNull()) s.irradiationWm2 = q.value(3).toLongLong();
        rows.samples.push_back(s);
      }
    }
    {
      // From 1 January to the day itself, so later days of the year stay out of the image.
      QSqlQuery q = c.Run(QStringLiteral("SELECT day, energy_wh FROM days WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ?"),
                          {plant, DateKey(QDate(day.year(), 1, 1)), key});
      while (q.next()) rows.days.push_back({DateOfKey(q.value(0).toString()), q.value(1).toLongLong()});
    }
    {
      // "YYYY-MM" sorts in time order as text, so this takes the day's own month and all earlier
      // ones, previous years included.
      QSqlQuery q = c.Run(QStringLiteral("SELECT month, energy_wh FROM months WHERE " ARCHIVE_PLANT_IS " AND month <= ?"),
                          {plant, MonthKey(day.year(), day.month())});
      while (q.next()) rows.months.push_back({q.value(0).toString(), q.value(1).toLongLong()});
    }
    {
      QSqlQuery q = c.Run(QStringLiteral("SELECT inverter, power_w, today_wh, year_wh FROM inverters "
                                         "WHERE " ARCHIVE_PLANT_IS " AND day = ?"),
                          {plant, key});
      while (q.next())
        rows.inverters.push_back(
            {q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong()});
    }
    {
      // The map is sorted by its time keys, so its first and last key bound the query, both
      // included. It must not be empty, since both ends are dereferenced.
      const std::map<QString, int> ring = MinuteRingSlots(rows.at);
      QSqlQuery q = c.Run(QStringLiteral("SELECT %1, %2 FROM minutes WHERE " ARCHIVE_PLANT_IS " AND stamp >= ? AND stamp <= ?")
                              .arg(StampText(QStringLiteral("stamp")), MinuteColumns(QStringLiteral("p%1"))),
                          {plant, ring.begin()->first, std::prev(ring.end())->first});
      while (q.next()) {
        ArchivedDayRows::Minute m{StampKey(q.value(0).toString()), {}};
        // Column 0 is the time, so column k belongs to inverter k and goes to index k - 1. A NULL
        // leaves that inverter's entry untouched.
        for (int k = 1; k <= kArchiveInverters; ++k)
          if (!q.value(k).isNull()) m.powerW[std::size_t(k - 1)] = q.value(k).toLongLong();
        rows.minutes.push_back(std::move(m));
      }
    }
  } catch (const ArchiveFailure& f) {
    return fail(QStringLiteral("Archiv kann nicht gelesen werden: %1").arg(ArchiveFailureReason(f.error)));
  }
  return RebuildDayImage(rows);
}
