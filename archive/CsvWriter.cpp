/*
 * Runs one query per export and appends a header line and then the rows to the caller's string, in
 * the order the database sorts them. Energy is stored in Wh and leaves as kWh text, other numbers
 * as plain integers. Range records treat a missing end as unbounded, while the others need
 * query.date to be set, as ParseCsvQuery ensures. The months export reads the newest cycle first,
 * because the running month's figure is put together from two tables.
 */
#include "CsvWriter.h"

#include <QSqlQuery>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "ArchiveConnection.h"
#include "ArchiveKeys.h"
#include "ArchiveTables.h"

using namespace ArchiveKeys;

std::string CsvKwhText(qlonglong wh) {
  // Works in hundredths of a kWh, rounded half away from zero: 12345 Wh becomes 1235 and prints as
  // 12.35.
  const qlonglong hundredths = qlonglong(std::llround(double(wh) / 10.0));
  const qlonglong whole = std::llabs(hundredths) / 100, part = std::llabs(hundredths) % 100;
  char text[40];
  // The sign is written separately because a whole part of 0 cannot carry it: -40 Wh is -4
  // hundredths and prints as -0.04.
  std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "", whole, part);
  return text;
}

namespace {
std::string IntText(qlonglong v) { return std::to_string(v); }
// Keeps a missing value apart from a real 0: null gives an empty field, where toLongLong alone
// would give 0.
std::string Field(const QVariant& v, std::string (*format)(qlonglong)) {
  return v.isNull() ? std::string() : format(v.toLongLong());
}
}  // namespace

void WriteArchiveCsv(ArchiveConnection& conn, const QString& plant, const CsvQuery& query, std::string& csv) {
  // Fields are joined without quoting, which holds as long as they are numbers, dates, times or
  // the fixed header names; a field that may contain a comma or a quote would need it.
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
  // The exclusive upper end of the day: 23:59 still lies below T24:00. Range records have no date
  // and do not use these bounds.
  const QString dayFrom = day, dayTo = day + QStringLiteral("T24:00");
  switch (query.record) {
    case ArchiveRecord::Days: {
      line({"date", "energy_kwh"});
      QSqlQuery q = conn.Run(
          QStringLiteral("SELECT day, energy_wh FROM days WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ? ORDER BY day"),
          {plant, query.from ? DateKey(*query.from) : kFirstDateKey, query.to ? DateKey(*query.to) : kLastDateKey});
      while (q.next()) line({q.value(0).toString().toStdString(), CsvKwhText(q.value(1).toLongLong())});
      break;
    }
    case ArchiveRecord::Months: {
      line({"month", "energy_kwh"});
      // The default bounds lie below and above every YYYY-MM key when compared as text.
      const QString from = query.from ? MonthKey(query.from->year(), query.from->month()) : QStringLiteral("0000-00");
      const QString to = query.to ? MonthKey(query.to->year(), query.to->month()) : QStringLiteral("9999-99");
      // The month of the newest cycle shows the month so far: its entry and that day's energy.
      QString runningMonth;
      qlonglong runningWh = 0;
      QSqlQuery newest = conn.Run(
          QStringLiteral("SELECT CAST(stamp AS TEXT), today_wh FROM cycles WHERE " ARCHIVE_PLANT_IS
                         " ORDER BY stamp DESC LIMIT 1"),
          {plant});
      // Without a cycle, or with no energy in the newest one, runningMonth stays empty and matches
      // no row. The newest cycle is sought over all the plant's data, whatever range was asked
      // for.
      if (newest.next() && !newest.value(1).isNull()) {
        runningMonth = newest.value(0).toString().left(7);
        runningWh = newest.value(1).toLongLong();
      }
      newest.finish();
      QSqlQuery q = conn.Run(QStringLiteral("SELECT month, energy_wh FROM months WHERE " ARCHIVE_PLANT_IS " AND month >= ? "
                                              "AND month <= ? ORDER BY month"),
                               {plant, from, to});
      while (q.next()) {
        const QString month = q.value(0).toString();
        // With 300000 Wh in the running month's row and 12500 Wh today, the line shows 312.50. A
        // month without a row gets no line, even if it is the running one.
        line({month.toStdString(), CsvKwhText(q.value(1).toLongLong() + (month == runningMonth ? runningWh : 0))});
      }
      break;
    }
    case ArchiveRecord::Samples: {
      line({"time", "power_w", "irradiation_w_m2"});
      QSqlQuery q = conn.Run(QStringLiteral("SELECT idx, power_w, irradiation_w_m2 FROM samples "
                                              "WHERE " ARCHIVE_PLANT_IS " AND day = ? ORDER BY idx"),
                               {plant, day});
      while (q.next()) {
        const int idx = q.value(0).toInt();
        // idx counts ten-minute steps from midnight: 75 gives hour 12 and minute 3 * 10, so 12:30.
        const ArchiveTime t{ToArchive(*query.date), idx / 6, idx % 6 * 10};
        line({ArchiveTimeText(t), Field(q.value(1), IntText), Field(q.value(2), IntText)});
      }
      break;
    }
    case ArchiveRecord::Inverters: {
      line({"inverter", "power_w", "today_kwh", "year_kwh"});
      QSqlQuery q = conn.Run(QStringLiteral("SELECT inverter, power_w, today_wh, year_wh FROM inverters "
                                              "WHERE " ARCHIVE_PLANT_IS " AND day = ? ORDER BY inverter"),
                               {plant, day});
      while (q.next())
        line({IntText(q.value(0).toLongLong()), Field(q.value(1), IntText), Field(q.value(2), CsvKwhText),
              Field(q.value(3), CsvKwhText)});
      break;
    }
    case ArchiveRecord::Minutes: {
      line({"time", "inverter", "power_w"});
      QSqlQuery q = conn.Run(QStringLiteral("SELECT %1, %2 FROM minutes WHERE " ARCHIVE_PLANT_IS " AND stamp >= ? "
                                              "AND stamp < ? ORDER BY stamp")
                                   .arg(StampText(QStringLiteral("stamp")), MinuteColumns(QStringLiteral("p%1"))),
                               {plant, dayFrom, dayTo});
      while (q.next())
        for (int k = 1; k <= kArchiveInverters; ++k) {
          // One wide row becomes a line per inverter. The stamp is column 0, so column k belongs
          // to inverter k; a null reading gives no line at all rather than an empty field.
          if (q.value(k).isNull() || (query.inverter && *query.inverter != k)) continue;
          line({StampKey(q.value(0).toString()).toStdString(), IntText(k), IntText(q.value(k).toLongLong())});
        }
      break;
    }
    case ArchiveRecord::Cycles: {
      line({"time", "power_w", "today_kwh", "blocks"});
      QSqlQuery q = conn.Run(QStringLiteral("SELECT CAST(stamp AS TEXT), power_w, today_wh, blocks FROM cycles "
                                              "WHERE " ARCHIVE_PLANT_IS " AND stamp >= ? AND stamp < ? ORDER BY stamp"),
                               {plant, dayFrom, dayTo});
      while (q.next())
        line({StampKey(q.value(0).toString()).toStdString(), Field(q.value(1), IntText), Field(q.value(2), CsvKwhText),
              IntText(q.value(3).toLongLong())});
      break;
    }
  }
}
