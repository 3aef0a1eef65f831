#pragma once
// The one place that knows the archive's tables. Every row names its plant
// by the small id of `plants`; the name stays the key users see. On SQLite
// dates are text "YYYY-MM-DD" and times "YYYY-MM-DDTHH:MM"; on PostgreSQL
// they are `date` and `timestamp`, bound and compared as the same text, and
// the sample and minute tables are partitioned by month. Months are text
// "YYYY-MM"; energies are integer Wh (exact for every logger unit); a NULL is
// no value.

#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <vector>

class ArchiveConnection;

// Raise it with every new table or column: a current schema runs no statements.
// 2: irradiation_days; 3: outgoing, reported_problems; 4: sites; 5: the rated power's index;
// 6: plants by id, typed dates and times, monthly partitions on PostgreSQL;
// 7: the fleet's index of the day sums on PostgreSQL
inline constexpr int kArchiveSchemaVersion = 7;
inline constexpr int kArchiveInverters = 48;  // minute rows: one power column per inverter

// A row's plant in a WHERE clause, bound by the plant's name.
#define ARCHIVE_PLANT_IS "plant_id = (SELECT id FROM plants WHERE plant = ?)"

// CREATE statements of the current version; each can run again harmlessly.
QStringList ArchiveSchemaStatements(bool postgres);

// day_sums keeps per plant and day what the figures read of a day without
// reading its rows: the days record's energy; the count, lowest and highest
// number and energy sum of its inverter rows; the count and sum of its
// irradiation samples (a row without samples has NULL there); its rated
// power and counter count. The writer brings the sums of the days it wrote
// up to date, one statement per kind: values the plant id, then the days.
enum class DaySum { Energy, Inverters, Irradiation, Settings };
QString DaySumUpdate(DaySum sum, int days);
// The columns of day_sums after its key, in order.
inline constexpr const char* kDaySumValueColumns =
    "energy_wh, inverter_wh, inverters, lowest, highest, samples, sum_w_m2, rated, counters";

// "p1, p2, ..., p48" with an optional prefix per column and a separator.
QString MinuteColumns(const QString& format);

// A time column read as "YYYY-MM-DDTHH:MM" text, and the date of one as a date.
QString StampText(const QString& column);
QString StampDay(bool postgres, const QString& column);
// A time column's text as read back: "YYYY-MM-DDTHH:MM" from either database.
QString StampKey(const QString& text);
// An integer column aggregated on PostgreSQL (array_agg), as read back:
// "{1,NULL,-3}", NULL for no value. Empty when the text is not such an array.
std::optional<std::vector<std::optional<qlonglong>>> IntegerArray(QStringView text);

// A month as one number: year * 12 + month - 1.
inline int MonthNumber(int year, int month) { return year * 12 + month - 1; }

// The monthly partitions of PostgreSQL's sample and minute tables, made only
// by a role that owns the tables (a plant's role writes into partitions its
// owner made ahead; a row of a month without one fails with a clear reason).
class ArchivePartitions final {
 public:
  // Makes the partitions of `months` (MonthNumber) that are missing, when
  // this role may; runs inside the caller's transaction. The months still
  // without one (none on SQLite).
  std::set<int> Ensure(ArchiveConnection& c, const std::set<int>& months);

  // Why rows of `missing` months cannot be written, in the archive's words.
  static QString Refusal(const std::set<int>& missing);

 private:
  std::set<int> present_;
  int mayCreate_ = -1;  // unknown, no, yes
};

// The months `init` and an owner's upgrade make ahead: from the month before
// this one, a year on.
std::set<int> PartitionMonthsAhead();

// Creates the tables of a writable archive (under an advisory lock on
// PostgreSQL, so two programs may start at once) and brings older ones up to
// date; false with *error ("kann nicht angelegt werden: ...") when it cannot.
bool CreateArchiveSchema(ArchiveConnection& connection, QString* error);
// Checks that the database is an archive this program can read.
bool CheckArchiveSchema(ArchiveConnection& connection, QString* error);
