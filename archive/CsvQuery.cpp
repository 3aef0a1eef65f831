/*
 * Turns parameters given as text into a checked query, or into one sentence naming the first thing
 * wrong. The record's table row decides which names are accepted and whether a range or a single
 * date is read, so unknown names are refused before a value is looked at. Each text must match a
 * digit pattern as a whole before it becomes a number, and dates must also exist in the calendar.
 * The performance query shares the range reading and the way of refusing.
 */
#include "CsvQuery.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace {
struct CsvRecord {
  const char* name;
  ArchiveRecord record;
  bool range;     // from/to instead of date
  bool months;    // from/to as YYYY-MM
  bool inverter;  // takes inverter
};
constexpr std::array<CsvRecord, 6> kCsvRecords{{
    {"days", ArchiveRecord::Days, true, false, false},
    {"months", ArchiveRecord::Months, true, true, false},
    {"samples", ArchiveRecord::Samples, false, false, false},
    {"inverters", ArchiveRecord::Inverters, false, false, false},
    {"minutes", ArchiveRecord::Minutes, false, false, true},
    {"cycles", ArchiveRecord::Cycles, false, false, false},
}};

// The search result is dereferenced unchecked, so a new ArchiveRecord value needs its row in
// kCsvRecords as well.
const CsvRecord& RecordEntry(ArchiveRecord record) {
  return *std::find_if(kCsvRecords.begin(), kCsvRecords.end(), [&](const CsvRecord& c) { return c.record == record; });
}

std::optional<QDate> Dated(const std::string& text, bool month) {
  // \z ends the match at the very end of the text; $ would also accept a trailing line break.
  static const QRegularExpression dateForm(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})\\z"));
  static const QRegularExpression monthForm(QStringLiteral("^([0-9]{4})-([0-9]{2})\\z"));
  const QRegularExpressionMatch m = (month ? monthForm : dateForm).match(QString::fromStdString(text));
  if (!m.hasMatch()) return std::nullopt;
  // The pattern fixes only the shape: 2023-02-30 matches it but gives an invalid QDate and is
  // turned down below. A month is stored as its first day.
  const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), month ? 1 : m.captured(3).toInt());
  if (!d.isValid()) return std::nullopt;
  return d;
}

// std::nullopt_t converts to an optional of either query type, so both parsers can refuse in a
// single return. A null error drops the reason.
std::nullopt_t Refuse(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

// from and to of a range, as dates or months (their first days).
std::optional<std::string> ParseRange(const std::map<std::string, std::string>& parameters, bool months,
                                      std::optional<QDate>& from, std::optional<QDate>& to) {
  // The result is the reason for a refusal, so an empty optional means success here. An end that
  // is not given stays empty and leaves the range open on that side.
  for (const auto& [name, target] : {std::pair{"from", &from}, std::pair{"to", &to}}) {
    const auto text = parameters.find(name);
    if (text == parameters.end()) continue;
    *target = months ? ParseIsoMonth(text->second) : ParseIsoDate(text->second);
    if (!*target)
      return std::string(name) + (months ? " expects a month YYYY-MM" : " expects a date YYYY-MM-DD") + ", not \"" +
             text->second + "\"";
  }
  // Equal ends pass and give a range of one day or one month.
  if (from && to && *from > *to) return "from lies after to";
  return std::nullopt;
}
}  // namespace

std::optional<QDate> ParseIsoDate(const std::string& text) { return Dated(text, false); }
std::optional<QDate> ParseIsoMonth(const std::string& text) { return Dated(text, true); }

std::optional<int> ParseInverterNumber(const std::string& text, std::string* error) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,2}\\z"));
  // Two digits at most keep std::stoi from throwing. Text that does not match becomes 0 and fails
  // the range check like "00" does, while "07" is taken as 7.
  const int n = digits.match(QString::fromStdString(text)).hasMatch() ? std::stoi(text) : 0;
  if (n >= 1 && n <= 48) return n;
  if (error) *error = "inverter expects a number from 1 to 48, not \"" + text + "\"";
  return std::nullopt;
}

std::optional<ArchiveRecord> CsvRecordNamed(const std::string& name) {
  for (const CsvRecord& c : kCsvRecords)
    if (name == c.name) return c.record;
  return std::nullopt;
}

std::optional<CsvQuery> ParseCsvQuery(ArchiveRecord record, const std::map<std::string, std::string>& parameters,
                                      std::string* error) {
  const CsvRecord& rec = RecordEntry(record);
  for (const auto& parameter : parameters) {
    const std::string& name = parameter.first;
    // A range record takes no date and a dated one no from or to; "inverter" passes only where the
    // table allows it, so it is refused for cycles.
    const bool taken = rec.range ? name == "from" || name == "to" : name == "date" || (rec.inverter && name == "inverter");
    if (!taken) return Refuse(error, "\"" + name + "\" does not belong to " + rec.name);
  }
  const auto value = [&](const char* name) -> const std::string* {
    const auto it = parameters.find(name);
    return it == parameters.end() ? nullptr : &it->second;
  };
  CsvQuery q;
  q.record = record;
  if (rec.range) {
    if (auto bad = ParseRange(parameters, rec.months, q.from, q.to)) return Refuse(error, std::move(*bad));
    return q;
  }
  const std::string* date = value("date");
  if (!date) return Refuse(error, std::string(rec.name) + " needs a date YYYY-MM-DD");
  q.date = ParseIsoDate(*date);
  if (!q.date) return Refuse(error, "date expects a date YYYY-MM-DD, not \"" + *date + "\"");
  if (const std::string* k = value("inverter")) {
    // ParseInverterNumber has already written the reason, so the refusal below adds none.
    q.inverter = ParseInverterNumber(*k, error);
    if (!q.inverter) return std::nullopt;
  }
  return q;
}

std::optional<PerformanceQuery> ParsePerformanceQuery(const std::map<std::string, std::string>& parameters,
                                                      std::string* error) {
  for (const auto& parameter : parameters)
    if (parameter.first != "from" && parameter.first != "to" && parameter.first != "by")
      return Refuse(error, "\"" + parameter.first + "\" does not belong to performance");
  PerformanceQuery q;
  if (auto bad = ParseRange(parameters, false, q.from, q.to)) return Refuse(error, std::move(*bad));
  if (const auto by = parameters.find("by"); by != parameters.end()) {
    if (by->second == "day") q.by = PerformancePeriod::Day;
    else if (by->second == "month") q.by = PerformancePeriod::Month;
    else if (by->second == "year") q.by = PerformancePeriod::Year;
    else return Refuse(error, "by expects day, month or year, not \"" + by->second + "\"");
  }
  return q;
}
