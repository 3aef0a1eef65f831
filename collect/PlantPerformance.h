#pragma once
// The plant's performance as the service shows it: yesterday's figures for
// MQTT and the metrics, read once a day, and the performance tables as JSON
// for the web view. The reads block: they run on the archive reader's
// thread, never on the cycle's or the web view's.

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ArchiveRecords.h"
#include "PerformanceFigures.h"
#include "PerformanceTables.h"

class ArchiveStore;

struct PerformanceYesterday {
  ArchiveDate date;
  std::optional<double> energyKwh, irradiationKwhM2, specificYield, performanceRatio;
  std::optional<double> lostKwh;                    // sum over the inverters, when they have figures
  // Where a site is stored: whether the day was clear and its yield against the clear sky.
  std::optional<bool> clear;
  std::optional<double> clearSkyRatio;
  std::vector<std::pair<int, double>> inverterLost;  // (k, L_k) of inverters with a figure
  bool problem = false;                             // "Anlage unter Erwartung" open after that day
  // The inverters' rows of the 90 days up to `date`: the day after learns its
  // normal shares from them (the daily report's lost energy so far). Shared,
  // as the state is copied for every web request.
  std::shared_ptr<const std::vector<InverterDayInput>> inverterHistory;
};

// Yesterday's figures; empty with *error when the archive cannot be read.
std::optional<PerformanceYesterday> ReadPerformanceYesterday(ArchiveStore& store, const QString& plant,
                                                             const ArchiveDate& yesterday, QString* error);

// {"date","energy_kwh","irradiation_kwh_m2","specific_yield_kwh_kwp","performance_ratio","lost_kwh",
//  "clear","clear_sky_ratio"}
std::string PerformancePayload(const PerformanceYesterday& p);

// The table's rows as a JSON array of objects keyed by the header: numbers as
// numbers, the texts (period, dates, plant, problems) as strings, an empty
// field as null.
std::string TableJson(const PerformanceTable& table);
