#pragma once
// Bringing a database to the archive's current tables (ArchiveTables.h):
// creating them, upgrading an older layout, checking a database before it
// is read, and the monthly partitions an owner makes ahead.

#include <QString>
#include <set>

class ArchiveConnection;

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
