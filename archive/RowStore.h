#pragma once
// Writes the rows of one block sequence into the archive's tables. Each row
// updates the row of the same key instead, and only where a value differs,
// so writing the same data again changes nothing.

#include <QString>

#include "ArchiveRecords.h"

class ArchiveConnection;

// Runs inside the caller's transaction; throws ArchiveFailure on error.
void WriteArchiveRows(ArchiveConnection& connection, const QString& plant, const ArchiveRecords& records);
