#pragma once
// One CSV export of the archive, with the options of quorvan-archive, and
// the one reader of those options: quorvan-archive's command line and the
// web view's /archive/<record>.csv give the same parameters the same verdict
// and the same text.

#include <QDate>
#include <map>
#include <optional>
#include <string>

#include "ArchiveRecords.h"

enum class ArchiveRecord { Days, Months, Samples, Inverters, Minutes, Cycles };
struct CsvQuery {
  ArchiveRecord record = ArchiveRecord::Days;
  std::optional<QDate> from, to;    // days; months use year and month only
  std::optional<QDate> date;        // samples, inverters, minutes, cycles (required there)
  std::optional<int> inverter;      // minutes
};

// The record exported under `name` ("days", "months", "samples", "inverters",
// "minutes", "cycles"), or none.
std::optional<ArchiveRecord> CsvRecordNamed(const std::string& name);

// The query of `record` from its parameters by name, without dashes ("from",
// "to", "date", "inverter"). Days and months take from and to (months as
// YYYY-MM, from not after to); the others need date; minutes also take
// inverter 1..48. Any other name is refused. None with *error the reason.
std::optional<CsvQuery> ParseCsvQuery(ArchiveRecord record, const std::map<std::string, std::string>& parameters,
                                      std::string* error);

// The performance figures' query: from and to (dates, from not after to) and
// the period they are summed by ("day", "month", "year"; day when not given).
struct PerformanceQuery {
  std::optional<QDate> from, to;
  PerformancePeriod by = PerformancePeriod::Day;
};

// The performance query from its parameters by name ("from", "to", "by");
// any other name is refused. None with *error the reason.
std::optional<PerformanceQuery> ParsePerformanceQuery(const std::map<std::string, std::string>& parameters,
                                                      std::string* error);

// An inverter number 1..48 as "inverter" takes it; none with *error the reason.
std::optional<int> ParseInverterNumber(const std::string& text, std::string* error);

// YYYY-MM-DD that is a calendar date; YYYY-MM of a real month (its first day).
std::optional<QDate> ParseIsoDate(const std::string& text);
std::optional<QDate> ParseIsoMonth(const std::string& text);
