#pragma once
// Fills an archive with simulated days, without the network: each day's
// final rows as a service polling through the whole day would have left them
// (samples, days, months, inverters, every minute row and cycle, settings),
// written directly, one transaction a day.

#include <QString>
#include <functional>

#include "ArchiveRecords.h"
#include "SimClock.h"
#include "SimPlant.h"

class ArchiveStore;

// Writes the days `from` to `to` (logger dates) of `plant` under `name`.
// False with *error when a day cannot be written; the days before it stay.
bool FillArchive(ArchiveStore& store, const QString& name, const PlantConfig& plant, const LoggerTime& from,
                 const LoggerTime& to, QString* error);

// The rows one simulated day leaves; `first`: the first day filled, which
// also brings the logger's whole daily table of the year and monthly table.
ArchiveRecords SimulatedDayRecords(SimPlant& sim, long long dayNumber, bool first);
