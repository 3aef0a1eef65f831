#pragma once
// The performance figures as the tables quorvan-archive writes as CSV and the
// web view serves as JSON: one function per table builds the text fields, so
// both always show the same numbers. A field without a value is empty.

#include <optional>
#include <string>
#include <vector>

#include "PerformanceFigures.h"
#include "PerformanceQueries.h"

struct PerformanceTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::optional<std::string>>> rows;  // empty: no value
};

// period,energy_kwh,irradiation_kwh_m2,rated_kwp,specific_yield_kwh_kwp,performance_ratio
PerformanceTable PeriodTable(const std::vector<PeriodPerformance>& periods);
// inverter,energy_kwh,expected_kwh,lost_kwh,availability
PerformanceTable InverterTable(const std::vector<InverterFigures>& inverters);
// pairs,first_date,last_date,rate_pct_per_year,low_pct_per_year,high_pct_per_year
PerformanceTable DegradationTable(const Degradation& degradation);
// plant,last_cycle,today_kwh,performance_ratio_yesterday,performance_ratio_30d,problems
PerformanceTable FleetTable(const std::vector<FleetRow>& fleet);

// RFC 4180 text with the header line, lines ending in CRLF.
std::string CsvText(const PerformanceTable& table);
// A number with a fixed count of decimals and a decimal point whatever the locale.
std::string FixedText(double value, int decimals);
