/*
 * Turns computed performance figures into tables of text, and such a table into CSV. The table
 * builders share one shape: a fixed header, then rows whose fields stand in the header's order,
 * since nothing but position ties a field to its column. Numbers with fixed decimals pass through
 * FixedText, so rounding and the sign of zero are settled in one place. A missing figure stays an
 * empty optional in the table and becomes an empty string only in CsvText. The functions keep no
 * state between calls.
 */
#include "PerformanceTables.h"

#include <charconv>
#include <cmath>

#include "ClearDays.h"

namespace {
using Field = std::optional<std::string>;

// NaN and infinity count as no value, so neither "nan" nor "inf" reaches a table.
Field Fixed(const std::optional<double>& v, int decimals) {
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return FixedText(*v, decimals);
}

// Quotes a field that holds a separator, a quote or a line break.
std::string CsvField(const std::string& text) {
  // Text without these characters goes out unquoted. Otherwise inner quotes are doubled: a"b
  // becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}
}  // namespace

PerformanceTable SiteTable(const PlantSite& site) {
  PerformanceTable t{{"latitude_deg", "longitude_deg", "altitude_m", "tilt_deg", "azimuth_deg", "timezone", "logger_dst"},
                     {}};
  // The shortest text that reads back as the same number.
  const auto shortest = [](double v) -> Field {
    // The shortest form of a double takes at most 24 characters, as with -1.2345678901234567e-308,
    // so 32 leave room.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return ec == std::errc() ? Field(std::string(text, end)) : std::nullopt;
  };
  t.rows.push_back({shortest(site.latitudeDeg), shortest(site.longitudeDeg), shortest(site.altitudeM),
                    shortest(site.tiltDeg), shortest(site.azimuthDeg), site.timeZone.toStdString(),
                    std::string(site.loggerDst ? "yes" : "no")});
  return t;
}

PerformanceTable ClearSkyTable(const PlantSite& site, const ArchiveDate& date) {
  PerformanceTable t{{"slot", "time", "zenith", "azimuth", "ghi", "dni", "dhi", "poa"}, {}};
  const sky::ClearSkyDay day = ClearSkyOfSiteDay(site, date);
  for (int i = 0; i < sky::kSlotsPerDay; ++i) {
    const sky::ClearSkySlot& s = day[std::size_t(i)];
    // The slot's middle, counted in minutes from midnight: with slots of 10 minutes, slot 7 gives
    // 70 + 5 = 75, shown as 01:15.
    const int minute = sky::kSlotMinutes * i + sky::kSlotMinutes / 2;
    t.rows.push_back({std::to_string(i), ArchiveTimeText(ArchiveTime{date, minute / 60, minute % 60}),
                      Fixed(s.zenithDeg, 3), Fixed(s.azimuthDeg, 3), Fixed(s.ghi, 1), Fixed(s.dni, 1), Fixed(s.dhi, 1),
                      Fixed(s.poa, 1)});
  }
  return t;
}

std::string DegradationMethodName(DegradationMethod method) {
  switch (method) {
    case DegradationMethod::ClearSky: return "clear_sky";
    case DegradationMethod::InverterShare: return "inverter_share";
    // Leaves the switch for the return below it, which also gives a value outside the enumerators
    // a name.
    case DegradationMethod::PerformanceRatio: break;
  }
  return "performance_ratio";
}

std::string FixedText(double value, int decimals) {
  // A number whose digits do not fit, such as 1e70, makes to_chars fail and yields an empty
  // string.
  char text[64];
  // -0.00 reads as a change where there is none.
  const double scale = std::pow(10.0, decimals);
  // With 2 decimals, -0.004 scales to -0.4 and rounds to -0, which equals 0, so the text is
  // "0.00"; -0.006 rounds to -1 and stays "-0.01".
  if (std::round(value * scale) == 0) value = 0;
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

PerformanceTable PeriodTable(const std::vector<PeriodPerformance>& periods, PerformancePeriod by) {
  const bool days = by == PerformancePeriod::Day;
  PerformanceTable t{{"period", "energy_kwh", "irradiation_kwh_m2", "rated_kwp", "specific_yield_kwh_kwp",
                      "performance_ratio"},
                     {}};
  // The last two columns differ in order as well as in name between days and longer periods; the
  // pushes in the loop below must follow the same order.
  for (const char* column : days ? std::vector<const char*>{"clear", "csr"} : std::vector<const char*>{"csr", "clear_days"})
    t.header.emplace_back(column);
  for (const PeriodPerformance& p : periods) {
    const Field count = p.clearDays ? Field(std::to_string(*p.clearDays)) : std::nullopt;
    // An absent count leaves the field empty, while a count of 0 gives "0": not judged and not
    // clear stay distinct.
    const Field clear = p.clearDays ? Field(*p.clearDays > 0 ? "1" : "0") : std::nullopt;
    t.rows.push_back({p.period, Fixed(p.energyKwh, 2), Fixed(p.irradiationKwhM2, 3), Fixed(p.ratedKwp, 1),
                      Fixed(p.specificYield, 3), Fixed(p.performanceRatio, 3)});
    if (days) {
      t.rows.back().push_back(clear);
      t.rows.back().push_back(Fixed(p.clearSkyRatio, 3));
    } else {
      t.rows.back().push_back(Fixed(p.clearSkyRatio, 3));
      t.rows.back().push_back(count);
    }
  }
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
                      "high_pct_per_year", "method"},
                     {}};
  const auto date = [](const std::optional<ArchiveDate>& a) -> Field {
    return a ? Field(ArchiveDateText(*a)) : std::nullopt;
  };
  // An undeterminable rate gives three empty fields, not zeros that would read as no degradation;
  // the pairs, dates and method are still written.
  const auto rate = [&](double v) { return d.determinable ? Fixed(v, 3) : std::nullopt; };
  t.rows.push_back({std::to_string(d.pairs), date(d.first), date(d.last), rate(d.ratePctPerYear),
                    rate(d.lowPctPerYear), rate(d.highPctPerYear), DegradationMethodName(d.method)});
  return t;
}

PerformanceTable FleetTable(const std::vector<FleetRow>& fleet) {
  PerformanceTable t{{"plant", "last_cycle", "today_kwh", "performance_ratio_yesterday", "performance_ratio_30d",
                      "problems"},
                     {}};
  for (const FleetRow& r : fleet) {
    std::string problems;
    // A semicolon does not make CsvField quote the field, unlike a comma: two subjects a and b
    // give a;b.
    for (const std::string& p : r.problems) problems += (problems.empty() ? "" : ";") + p;
    t.rows.push_back({r.plant.toStdString(), r.lastCycle ? Field(ArchiveTimeText(*r.lastCycle)) : std::nullopt,
                      Fixed(r.todayKwh, 2), Fixed(r.ratioYesterday, 3), Fixed(r.ratio30d, 3),
                      problems.empty() ? std::nullopt : Field(problems)});
  }
  return t;
}

std::string CsvText(const PerformanceTable& table) {
  std::string csv;
  // The header holds plain strings and the rows hold optionals, so the caller passes how a field
  // becomes text.
  const auto line = [&csv](const auto& fields, auto text) {
    bool first = true;
    for (const auto& f : fields) {
      if (!first) csv += ',';
      csv += CsvField(text(f));
      first = false;
    }
    // The last line gets its line break too, and a table without rows still yields its header
    // line.
    csv += "\r\n";
  };
  line(table.header, [](const std::string& s) { return s; });
  for (const auto& row : table.rows) line(row, [](const Field& f) { return f.value_or(std::string()); });
  return csv;
}
