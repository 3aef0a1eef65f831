#include "PerformanceTables.h"

#include <charconv>
#include <cmath>

namespace {
using Field = std::optional<std::string>;

Field Fixed(const std::optional<double>& v, int decimals) {
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return FixedText(*v, decimals);
}

// Quotes a field that holds a separator, a quote or a line break.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}
}  // namespace

std::string FixedText(double value, int decimals) {
  char text[64];
  // -0.00 reads as a change where there is none.
  const double scale = std::pow(10.0, decimals);
  if (std::round(value * scale) == 0) value = 0;
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

PerformanceTable PeriodTable(const std::vector<PeriodPerformance>& periods) {
  PerformanceTable t{{"period", "energy_kwh", "irradiation_kwh_m2", "rated_kwp", "specific_yield_kwh_kwp",
                      "performance_ratio"},
                     {}};
  for (const PeriodPerformance& p : periods)
    t.rows.push_back({p.period, Fixed(p.energyKwh, 2), Fixed(p.irradiationKwhM2, 3), Fixed(p.ratedKwp, 1),
                      Fixed(p.specificYield, 3), Fixed(p.performanceRatio, 3)});
  return t;
}

PerformanceTable InverterTable(const std::vector<InverterFigures>& inverters) {
  PerformanceTable t{{"inverter", "energy_kwh", "expected_kwh", "lost_kwh", "availability"}, {}};
  for (const InverterFigures& f : inverters)
    t.rows.push_back({std::to_string(f.inverter), Fixed(f.energyKwh, 2), Fixed(f.expectedKwh, 2), Fixed(f.lostKwh, 2),
                      Fixed(f.availability, 3)});
  return t;
}

PerformanceTable DegradationTable(const Degradation& d) {
  PerformanceTable t{{"pairs", "first_date", "last_date", "rate_pct_per_year", "low_pct_per_year",
                      "high_pct_per_year"},
                     {}};
  const auto date = [](const std::optional<ArchiveDate>& a) -> Field {
    return a ? Field(ArchiveDateText(*a)) : std::nullopt;
  };
  const auto rate = [&](double v) { return d.determinable ? Fixed(v, 3) : std::nullopt; };
  t.rows.push_back({std::to_string(d.pairs), date(d.first), date(d.last), rate(d.ratePctPerYear),
                    rate(d.lowPctPerYear), rate(d.highPctPerYear)});
  return t;
}

PerformanceTable FleetTable(const std::vector<FleetRow>& fleet) {
  PerformanceTable t{{"plant", "last_cycle", "today_kwh", "performance_ratio_yesterday", "performance_ratio_30d",
                      "problems"},
                     {}};
  for (const FleetRow& r : fleet) {
    std::string problems;
    for (const std::string& p : r.problems) problems += (problems.empty() ? "" : ";") + p;
    t.rows.push_back({r.plant.toStdString(), r.lastCycle ? Field(ArchiveTimeText(*r.lastCycle)) : std::nullopt,
                      Fixed(r.todayKwh, 2), Fixed(r.ratioYesterday, 3), Fixed(r.ratio30d, 3),
                      problems.empty() ? std::nullopt : Field(problems)});
  }
  return t;
}

std::string CsvText(const PerformanceTable& table) {
  std::string csv;
  const auto line = [&csv](const auto& fields, auto text) {
    bool first = true;
    for (const auto& f : fields) {
      if (!first) csv += ',';
      csv += CsvField(text(f));
      first = false;
    }
    csv += "\r\n";
  };
  line(table.header, [](const std::string& s) { return s; });
  for (const auto& row : table.rows) line(row, [](const Field& f) { return f.value_or(std::string()); });
  return csv;
}
