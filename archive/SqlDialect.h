#pragma once
// What differs between the archive's two databases, SQLite (a file) and
// PostgreSQL (a server): column types, monthly partitions, a time's day, how
// a write transaction begins, the bulk write and the reads that fetch a
// fleet's rows as arrays. Each connection holds one; nothing else tells the
// databases apart.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ArchiveRecords.h"

class ArchiveConnection;

// One table's upsert as the row store builds it: rows by key, each updating
// the row of the same key instead, and only where a value differs.
struct UpsertTable {
  QString name;
  QStringList keys, values;
  QString set, differs;  // the DO UPDATE's SET and WHERE
  int Columns() const { return int(keys.size() + values.size()); }
  mutable std::map<int, QString> statements;  // made by the dialect, by its own key; a table is per thread
};

// The values of a day_sums row after its plant and day, in the order of kDaySumValueColumns.
enum DaySumValue {
  kSumEnergy, kSumInverterWh, kSumInverterRows, kSumLowest, kSumHighest, kSumSamples, kSumWm2, kSumRated, kSumCounters,
  kDaySumValues
};
using DaySumValues = std::array<std::optional<qlonglong>, kDaySumValues>;

// An integer column aggregated on PostgreSQL (array_agg), as read back:
// "{1,NULL,-3}", NULL for no value. Empty when the text is not such an array.
std::optional<std::vector<std::optional<qlonglong>>> IntegerArray(QStringView text);

// Held while a server's tables or partitions are created: "qvan" in ASCII.
inline constexpr qint64 kSchemaLockKey = 0x7176616e;

class SqlDialect {
 public:
  virtual ~SqlDialect() = default;
  // The dialect of a target: a postgresql:// URL, else an SQLite file.
  static const SqlDialect& Of(const QString& target);

  // Connects `name` (a Qt connection name) to the target; the reason when it cannot.
  virtual QString Connect(const QString& name, const QString& target, bool readOnly) const = 0;
  // Settings of a freshly opened connection; the reason when they cannot be made.
  virtual QString SetUp(ArchiveConnection& c, const QString& target, bool readOnly) const = 0;

  // Column types: a date, a time, an id the database numbers.
  virtual QString DateType() const = 0;
  virtual QString StampType() const = 0;
  virtual QString IdType() const = 0;
  // The end of a sample or minute table's CREATE: monthly partitions by `column`.
  virtual QString PartitionedBy(const QString& column) const = 0;
  // The storage of a table or index whose keys are appended in order.
  virtual QString FullPages() const = 0;
  // Whether an index can carry columns beyond its key (INCLUDE).
  virtual bool CoveringIndexes() const = 0;
  // Whether sample and minute rows live in monthly partitions.
  virtual bool Partitioned() const = 0;
  // A time column's day, comparable with a date column.
  virtual QString StampDay(const QString& column) const = 0;
  // A text column of the old layout as a date, or as a time.
  virtual QString DateOfText(const QString& column) const = 0;
  virtual QString StampOfText(const QString& column) const = 0;

  // The statement that begins a write transaction.
  virtual QString Begin() const = 0;
  virtual bool TableExists(ArchiveConnection& c, const QString& table) const = 0;
  // Makes and lifts the lock two programs creating the tables at once hold,
  // and quiets the notices of a CREATE ... IF NOT EXISTS inside a transaction.
  virtual void LockSchema(ArchiveConnection& c) const = 0;
  virtual void UnlockSchema(ArchiveConnection& c) const = 0;
  virtual void QuietCreates(ArchiveConnection& c) const = 0;
  // Renames the key of an old table along with the table.
  virtual void RenameKey(ArchiveConnection& c, const QString& oldTable, const QString& table) const = 0;
  // The archive's size on disk.
  virtual qint64 SizeBytes(ArchiveConnection& c) const = 0;

  // Writes rows (each a value per column, the plant's id first) in key
  // order, a few statements for all. `fresh`: the rows are expected to be new.
  virtual void WriteRows(ArchiveConnection& c, const UpsertTable& table, const std::vector<const QVariantList*>& rows,
                         bool fresh) const = 0;

  // Whether a second connection reads meanwhile (a server does; a file's reads queue).
  virtual bool ReadsAside() const = 0;
  // Settings of such a second connection.
  virtual void SetUpAside(ArchiveConnection& c) const = 0;
  // Every plant's day_sums rows of [from, to], each plant's in date order.
  using DaySumRow = std::function<void(qlonglong plantId, const ArchiveDate& day, const DaySumValues& values)>;
  virtual void ReadDaySums(ArchiveConnection& c, const QVariantList& range, const DaySumRow& row) const = 0;
  // Every plant's samples (index, irradiation) of its newest cycle's day.
  using SampleOfPlant = std::function<void(qlonglong plantId, qlonglong index, std::optional<qlonglong> irradiation)>;
  virtual void ReadNewestDaySamples(ArchiveConnection& c, const SampleOfPlant& sample) const = 0;
};
