#pragma once
// The archive's CSV exports (RFC 4180, CRLF lines) with their header lines:
// dates, months and times as the tables key them, W as integers, kWh with two
// decimals and a decimal point whatever the locale, an empty field for no value.

#include <QString>
#include <QtGlobal>
#include <string>

#include "CsvQuery.h"

class ArchiveConnection;

// Appends the export of `query` for `plant` to `csv`; throws ArchiveFailure on error.
void WriteArchiveCsv(ArchiveConnection& connection, const QString& plant, const CsvQuery& query, std::string& csv);

// kWh with two decimals ("12.50"), from Wh, as the CSV writes it.
std::string CsvKwhText(qlonglong wh);
