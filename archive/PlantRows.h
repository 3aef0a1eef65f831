#pragma once
// What the performance figures read of one plant, as plain rows: its days
// with their sums, its settings history, its inverters' energies, the
// minutes' availability counts, its site. Reads through the store's
// connection by statements prepared once (until its reads end: ArchiveReads);
// each throws ArchiveFailure, or PlantMissing for a plant the archive does not hold.

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "ArchiveRecords.h"
#include "PlantSites.h"

class ArchiveConnection;

struct PlantMissing {};
struct SiteInvalid {
  QString why;
};

// A day of the day sums: the days record's energy, the count, lowest and
// highest number and energy sum of its inverter rows, the count and sum of
// its irradiation samples (none without a samples row).
struct SummedDay {
  ArchiveDate date;
  std::optional<std::int64_t> energyWh;
  std::optional<std::int64_t> inverterWh;
  int inverters = 0, lowest = 0, highest = 0;
  std::optional<std::int64_t> samples, sumWm2;
};

// A plant's days as its sums give them, and what its running day adds.
struct PlantDayRows {
  std::vector<SummedDay> days;             // in date order, each with a days record or samples
  std::vector<SettingsRow> rated, counts;  // the rated power's and counter count's rows, one word each, in date order
  std::optional<ArchiveTime> newest;       // the newest cycle: its date is the plant's today
  std::optional<double> todayKwh;          // the newest energy of today's cycles
  std::vector<SampleRow> todaySamples;     // today's samples (index, irradiation)
};

class PlantRows final {
 public:
  PlantRows(ArchiveConnection& c, QString plant);
  PlantRows(const PlantRows&) = delete;
  PlantRows& operator=(const PlantRows&) = delete;

  // Throws PlantMissing unless the archive holds the plant.
  void CheckPlant();

  // The newest cycle up to the end of `upTo` (any when none).
  std::optional<ArchiveTime> NewestCycle(std::optional<ArchiveDate> upTo = std::nullopt);
  // The first day with a days record or samples; the last with a days record.
  std::optional<ArchiveDate> FirstDay();
  std::optional<ArchiveDate> LastDay();
  // The plant's site, read once; throws SiteInvalid for a row that cannot be.
  const std::optional<PlantSite>& Site();

  // The days of [from, to], with today's (the date of `newest`) when it lies within.
  PlantDayRows Days(const ArchiveDate& from, const ArchiveDate& to, const std::optional<ArchiveTime>& newest);
  // The power samples of [from, to].
  std::vector<SampleRow> PowerSamples(const ArchiveDate& from, const ArchiveDate& to);
  // The rows of one settings word (SettingsKey), in date order.
  std::vector<SettingsRow> Settings(int word);
  // Its values on the days of [from, to] that have one.
  std::map<ArchiveDate, std::uint32_t> SettingOver(int word, const ArchiveDate& from, const ArchiveDate& to);
  // The inverters' energies (kWh) of [from, to], by day and inverter 1..48.
  std::map<ArchiveDate, std::map<int, double>> InverterEnergies(const ArchiveDate& from, const ArchiveDate& to);
  // The plant power of the day's last cycle; none without one or without a value.
  std::optional<std::int64_t> LastCyclePower(const ArchiveDate& day);
  // Counted by the database (a month of 48 inverters is some 700 000
  // values): per inverter 1..n of `floors`, the day's minutes whose total
  // power reaches its floor, and those of them it produced in. Only minutes
  // with a value of each of the n.
  std::optional<std::vector<std::pair<int, int>>> MinuteCounts(const ArchiveDate& day,
                                                               const std::vector<std::int64_t>& floors);

 private:
  ArchiveConnection& c_;
  QString plant_;
  std::optional<std::optional<PlantSite>> site_;
};
