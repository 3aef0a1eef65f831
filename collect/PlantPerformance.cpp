/*
 * Gathers one day's performance from the archive and turns it, or a whole performance table, into
 * JSON. The read makes four queries in turn and gives up at the first that fails, so a caller
 * never gets a partly read result. In a successful result a figure the archive lacks stays an
 * empty optional, kept apart from a real zero.
 */
#include "PlantPerformance.h"

#include "JsonObject.h"
#include "PerformanceQueries.h"

namespace {
constexpr int kKwhDecimals = 2, kFigureDecimals = 3;

// Columns whose fields are texts; every other field is a number.
bool TextColumn(const std::string& name) {
  // A new text column must be added here, else TableJson writes its field unquoted and the JSON no
  // longer parses.
  return name == "period" || name == "first_date" || name == "last_date" || name == "plant" ||
         name == "last_cycle" || name == "problems" || name == "method";
}
}  // namespace

std::optional<PerformanceYesterday> ReadPerformanceYesterday(ArchiveStore& store, const QString& plant,
                                                             const ArchiveDate& yesterday, QString* error) {
  PerformanceYesterday out;
  out.date = yesterday;
  const auto days = DailyPerformance(store, plant, yesterday, yesterday, error);
  if (!days) return std::nullopt;
  for (const DayPerformance& d : *days)
    if (d.date == yesterday) {
      out.energyKwh = d.energyKwh;
      out.irradiationKwhM2 = d.irradiationKwhM2;
      out.specificYield = d.specificYield;
      out.performanceRatio = d.performanceRatio;
      out.clear = d.clear;
      out.clearSkyRatio = d.clearSkyRatio;
    }
  const auto inverterDays = InverterPerformance(store, plant, yesterday, yesterday, error);
  if (!inverterDays) return std::nullopt;
  for (const InverterDay& day : *inverterDays)
    for (const InverterFigures& k : day.inverters)
      if (k.lostKwh) {
        out.inverterLost.emplace_back(k.inverter, *k.lostKwh);
        // The sum starts with the first figure: 1.5 and 2.0 kWh give 3.5, while no figure at all
        // leaves it empty instead of 0.
        out.lostKwh = out.lostKwh.value_or(0.0) + *k.lostKwh;
      }
  // The query stops before the day it is given, so the day after is passed to take in yesterday's
  // own rows.
  auto history = InverterDaysBefore(store, plant, ShiftDays(yesterday, 1), error);
  if (!history) return std::nullopt;
  out.inverterHistory = std::make_shared<const std::vector<InverterDayInput>>(std::move(*history));
  const auto problem = PlantProblemDays(store, plant, yesterday, error);
  if (!problem) return std::nullopt;
  // Only the last entry decides; an earlier problem that is closed does not count.
  out.problem = !problem->empty() && problem->back().open;
  return out;
}

std::string PerformancePayload(const PerformanceYesterday& p) {
  return JsonObject()
      .Text("date", ArchiveDateText(p.date))
      .Number("energy_kwh", p.energyKwh, kKwhDecimals)
      .Number("irradiation_kwh_m2", p.irradiationKwhM2, kFigureDecimals)
      .Number("specific_yield_kwh_kwp", p.specificYield, kFigureDecimals)
      .Number("performance_ratio", p.performanceRatio, kFigureDecimals)
      .Number("lost_kwh", p.lostKwh, kKwhDecimals)
      .Number("clear", p.clear ? std::optional<double>(*p.clear ? 1 : 0) : std::nullopt, 0)
      .Number("clear_sky_ratio", p.clearSkyRatio, kFigureDecimals)
      .Done();
}

std::string TableJson(const PerformanceTable& table) {
  std::string json = "[";
  for (const auto& row : table.rows) {
    if (json.size() > 1) json += ',';
    std::string object = "{";
    // A row shorter than the header leaves out the last keys; fields beyond the header are
    // dropped.
    for (std::size_t i = 0; i < table.header.size() && i < row.size(); ++i) {
      if (i > 0) object += ',';
      object += JsonObject::Quoted(table.header[i]) + ":";
      // Null needs no quotes in either kind of column. A number goes in as its text stands, so it
      // must already be valid JSON.
      if (!row[i]) object += "null";
      else object += TextColumn(table.header[i]) ? JsonObject::Quoted(*row[i]) : *row[i];
    }
    json += object + "}";
  }
  return json + "]";
}
