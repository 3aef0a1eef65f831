#pragma once
// The performance figures (PerformanceFigures.h) of what the archive holds:
// a plant's days, months and years, its inverters on a day or a month, its
// degradation, the plant problem, and the fleet of all plants. The rows come
// through archive/ (PlantRows, FleetRows); what is computed of them here is
// pure. Each returns empty with *error set (plain German text) when the
// archive cannot be read or holds no such plant.

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "PerformanceFigures.h"

class ArchiveStore;

// The days from `from` to `to` (default: the first archived day, the plant's
// today) that have a days row, an irradiation row or are today.
std::optional<std::vector<DayPerformance>> DailyPerformance(ArchiveStore& store, const QString& plant,
                                                            std::optional<ArchiveDate> from,
                                                            std::optional<ArchiveDate> to, QString* error);

// The inverters' figures of each day from `from` to `to`; the normal shares
// learn from the 90 days before `from`.
std::optional<std::vector<InverterDay>> InverterPerformance(ArchiveStore& store, const QString& plant,
                                                            const ArchiveDate& from, const ArchiveDate& to,
                                                            QString* error);

// The inverters' rows of the 90 days before `day`, without minute counts:
// what InverterFiguresSoFar learns `day`'s normal shares from.
std::optional<std::vector<InverterDayInput>> InverterDaysBefore(ArchiveStore& store, const QString& plant,
                                                                const ArchiveDate& day, QString* error);

// Year on year over every ended day: the plant's ratio, or inverter k's E_k / M.
std::optional<Degradation> PlantDegradation(ArchiveStore& store, const QString& plant, std::optional<int> inverter,
                                            QString* error);

// The plant problem over the ended days up to `upTo` (default: the plant's
// today), from a year and a month before it; the last entry says whether it is open.
std::optional<std::vector<PlantProblemDay>> PlantProblemDays(ArchiveStore& store, const QString& plant,
                                                             std::optional<ArchiveDate> upTo, QString* error);

// One line of the fleet: a plant on `date` (default: its today).
struct FleetRow {
  QString plant;
  std::optional<ArchiveTime> lastCycle;          // the newest cycle up to the date
  std::optional<double> todayKwh;                // E of the date
  std::optional<double> ratioYesterday;          // PR of the day before the date
  std::optional<double> ratio30d;                // pooled over the 30 days up to the date
  std::vector<std::string> problems;             // open: the alerts' subjects, "performance"
  double lostKwh30d = 0;  // the 30 days' energy short of the plant's own median ratio over them
};
// The names of the archive's plants, in order.
std::optional<std::vector<QString>> ArchivePlants(ArchiveStore& store, QString* error);

// Every plant of the archive, by name. A few statements read all plants at
// once; a plant without a sensor's ratio and with a site is read on its own
// for its days against the clear sky.
std::optional<std::vector<FleetRow>> Fleet(ArchiveStore& store, std::optional<ArchiveDate> date, QString* error);

// The subject of the plant problem in the fleet's problems and the service's topic.
inline constexpr const char* kPlantProblemSubject = "performance";
