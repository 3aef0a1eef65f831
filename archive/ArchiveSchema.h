#pragma once
// The one place that knows the archive's tables. The same statements run on
// SQLite and PostgreSQL. Times are text "YYYY-MM-DDTHH:MM", dates
// "YYYY-MM-DD", months "YYYY-MM"; energies are integer Wh (exact for every
// logger unit); a NULL is no value.

#include <QString>
#include <QStringList>

class ArchiveConnection;

// Raise it with every new table or column: a current schema runs no statements.
// 2: irradiation_days; 3: outgoing, reported_problems; 4: sites; 5: the rated power's index
inline constexpr int kArchiveSchemaVersion = 5;
inline constexpr int kArchiveInverters = 48;  // minute rows: one power column per inverter

// CREATE statements of the current version; each can run again harmlessly.
QStringList ArchiveSchemaStatements();
// Statements that bring a database of `version` (older than the current one)
// up to date; empty when nothing needs to change.
QStringList ArchiveSchemaUpgrade(int version);

// Brings the rows of irradiation_days (count and sum of a day's irradiation
// samples, so a day's irradiation needs no scan of its samples) of `days`
// days up to date after their samples were written; values: plant, then the days.
QString IrradiationDayUpdate(int days);

// "p1, p2, ..., p48" with an optional prefix per column and a separator.
QString MinuteColumns(const QString& format);

// Creates the tables of a writable archive (under an advisory lock on
// PostgreSQL, so two programs may start at once) and brings older ones up to
// date; false with *error ("kann nicht angelegt werden: ...") when it cannot.
bool CreateArchiveSchema(ArchiveConnection& connection, QString* error);
// Checks that the database is an archive this program can read.
bool CheckArchiveSchema(ArchiveConnection& connection, QString* error);
