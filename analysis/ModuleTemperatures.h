#pragma once
// The days' highest module temperature (block 3 word 85, kept in the
// settings rows): shown beside the performance ratio, which is not
// temperature-corrected.

#include <QString>
#include <map>
#include <optional>

#include "ArchiveRecords.h"

class ArchiveStore;

// Settings word of the day's highest module temperature: the code minus 20 is
// °C; 0 and 120 and above mean no value.
inline constexpr int kModuleTempMaxSetting = 385;
std::optional<int> ModuleTempOfCode(std::uint32_t code);

// °C by day for the days in [from, to] that have a value; empty with *error
// when the archive cannot be read.
std::optional<std::map<ArchiveDate, int>> DailyModuleTemperatureMax(ArchiveStore& store, const QString& plant,
                                                                    const ArchiveDate& from, const ArchiveDate& to,
                                                                    QString* error);
