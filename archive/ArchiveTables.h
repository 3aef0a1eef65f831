#pragma once
// The one place that defines the archive's tables (CREATE statements,
// partitions, the day sums kept beside them). Every row names its plant
// by the small id of `plants`; the name stays the key users see. On SQLite
// dates are text "YYYY-MM-DD" and times "YYYY-MM-DDTHH:MM"; on PostgreSQL
// they are `date` and `timestamp`, bound and compared as the same text, and
// the sample and minute tables are partitioned by month. Months are text
// "YYYY-MM"; energies are integer Wh (exact for every logger unit); a NULL is
// no value.

#include <QString>
#include <QStringList>

#include "ArchiveKeys.h"

class SqlDialect;

// Raise it with every new table or column: a current schema runs no statements.
// 2: irradiation_days; 3: outgoing, reported_problems; 4: sites; 5: the rated power's index;
// 6: plants by id, typed dates and times, monthly partitions on PostgreSQL;
// 7: the fleet's index of the day sums on PostgreSQL
inline constexpr int kArchiveSchemaVersion = 7;
inline constexpr int kArchiveInverters = 48;  // minute rows: one power column per inverter

// A row's plant in a WHERE clause, bound by the plant's name.
#define ARCHIVE_PLANT_IS "plant_id = (SELECT id FROM plants WHERE plant = ?)"

// CREATE statements of the current version, the first archive_schema's;
// each can run again harmlessly.
QStringList ArchiveTableStatements(const SqlDialect& dialect);

// day_sums keeps per plant and day what the figures read of a day without
// reading its rows: the days record's energy; the count, lowest and highest
// number and energy sum of its inverter rows; the count and sum of its
// irradiation samples (a row without samples has NULL there); its rated
// power and counter count. The writer brings the sums of the days it wrote
// up to date, one statement per kind: values the plant id, then the days.
enum class DaySum { Energy, Inverters, Irradiation, Settings };
QString DaySumUpdate(DaySum sum, int days);
// The sums of one kind for the days `where` picks, from the rows they sum.
QString DaySumStatement(DaySum sum, const QString& where);
// The columns of day_sums after its key, in order.
inline constexpr const char* kDaySumValueColumns =
    "energy_wh, inverter_wh, inverters, lowest, highest, samples, sum_w_m2, rated, counters";

// "p1, p2, ..., p48" with an optional prefix per column and a separator.
QString MinuteColumns(const QString& format);

// A time column read as "YYYY-MM-DDTHH:MM" text (read back through ArchiveKeys::StampKey).
QString StampText(const QString& column);

// A month as one number: year * 12 + month - 1, and as its text "YYYY-MM".
inline int MonthNumber(int year, int month) { return year * 12 + month - 1; }
QString MonthText(int number);
// The monthly partitions of PostgreSQL's sample and minute tables: a month's two.
QStringList PartitionStatements(int month);
