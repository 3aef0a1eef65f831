#pragma once
// The plant's history in SQL: SQLite by default (a file), PostgreSQL by URL
// (postgresql://[USER@]HOST[:PORT]/DBNAME). One store is one connection and
// is used from one thread. Plant names are checked before any use.

#include <QDate>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveConnection.h"
#include "ArchiveRecords.h"
#include "CsvQuery.h"
#include "ArchiveTarget.h"
#include "PlantName.h"

struct ArchiveInfo {
  struct Plant {
    QString name;
    std::optional<QDate> first, last;
    std::vector<std::pair<QString, long long>> rows;  // record name, row count
  };
  std::vector<Plant> plants;
  long long sizeBytes = 0;
};

class ArchiveStore final {
 public:
  ~ArchiveStore();
  ArchiveStore(const ArchiveStore&) = delete;
  ArchiveStore& operator=(const ArchiveStore&) = delete;

  // Opens a file path or URL; a writable store creates the tables on first
  // use. Returns null with *error set (plain text) when it cannot.
  static std::unique_ptr<ArchiveStore> Open(const QString& target, bool readOnly, QString* error);

  // PostgreSQL: makes the monthly partitions of the sample and minute rows
  // from `from`'s month to a year ahead, so that the plants' roles can write
  // those months; only the tables' owner may. Nothing to do on SQLite.
  bool MakePartitions(const QDate& from, QString* error);

  // Writes one sequence's rows in one transaction. False with *error when
  // nothing was written (the transaction is rolled back).
  bool Write(const QString& plant, const ArchiveRecords& records, QString* error);
  // The same for rows that are all new (whole days a fill writes once): no
  // comparison with the rows written before.
  bool WriteNew(const QString& plant, const ArchiveRecords& records, QString* error);

  // RFC 4180 CSV with its header line; false with *error when the plant is unknown.
  bool ExportCsv(const QString& plant, const CsvQuery& query, std::string& csv, QString* error);

  // The image of a past day as the logger would have sent it at the day's
  // last archived cycle; empty with *error when nothing of that day is kept.
  std::optional<PlantDataImage> RebuildDay(const QString& plant, const QDate& day, QString* error);

  // Days in [from, to] that have any row of the logger's day (samples,
  // inverters, minutes, cycles, settings); a daily-table entry alone does not
  // count. RebuildDay succeeds for exactly these days.
  std::vector<QDate> DaysWithData(const QString& plant, const QDate& from, const QDate& to);
  bool HasPlant(const QString& plant);
  ArchiveInfo Info();

  // The store's connection, for the archive's own readers and writers
  // beside it (their SQL is fixed text, every outside value bound).
  ArchiveConnection& Connection();

 private:
  struct Impl;
  explicit ArchiveStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
