#pragma once
// What the fleet reads of every plant at once, as plain rows: the newest
// cycles, the day sums of the range its figures need, the rated power's and
// counter count's changes, the samples of each plant's newest day, the
// alerts. A few statements over all plants (on PostgreSQL the day sums on a
// second connection meanwhile); each throws ArchiveFailure.

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ArchiveRecords.h"
#include "PlantRows.h"

class ArchiveConnection;

struct FleetPlant {
  QString name;
  std::optional<ArchiveTime> upTo;  // the newest cycle up to the date
  PlantDayRows rows;                // newest: the newest cycle; the days of the range, today's samples
  std::vector<std::pair<ArchiveTime, std::pair<std::string, bool>>> alerts;  // (subject, problem), in time order
};

// Every plant, by name; the days from `history` days before each plant's
// date (`date`, else its today) to the latest such date.
std::vector<FleetPlant> ReadFleetRows(ArchiveConnection& c, std::optional<ArchiveDate> date, int history);

// The names of the archive's plants, in order.
std::vector<QString> ReadPlantNames(ArchiveConnection& c);
