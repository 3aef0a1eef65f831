#pragma once
// One CSV export of the archive, with the options of quorvan-archive.

#include <QDate>
#include <optional>

enum class ArchiveRecord { Days, Months, Samples, Inverters, Minutes, Cycles };
struct CsvQuery {
  ArchiveRecord record = ArchiveRecord::Days;
  std::optional<QDate> from, to;    // days; months use year and month only
  std::optional<QDate> date;        // samples, inverters, minutes, cycles (required there)
  std::optional<int> inverter;      // minutes
};
