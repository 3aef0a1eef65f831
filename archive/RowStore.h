#pragma once
// Writes the rows of one block sequence into the archive's tables. Each row
// updates the row of the same key instead, and only where a value differs,
// so writing the same data again changes nothing.

#include <QString>
#include <set>

#include "ArchiveRecords.h"

class ArchiveConnection;

// These run inside the caller's transaction and throw ArchiveFailure on error.
// The plant's id, its row made first when there is none.
qlonglong ArchivePlantId(ArchiveConnection& connection, const QString& plant);
// `fresh`: rows that are expected to be new (a fill of days not archived yet).
void WriteArchiveRows(ArchiveConnection& connection, qlonglong plantId, const ArchiveRecords& records,
                      bool fresh = false);

// The months (MonthNumber) of the records' partitioned rows.
std::set<int> ArchiveMonthsOf(const ArchiveRecords& records);
