#pragma once
// The performance figures as the tables quorvan-archive writes as CSV and the
// web view serves as JSON: one function per table builds the text fields, so
// both always show the same numbers. A field without a value is empty.

#include <optional>
#include <string>
#include <vector>

#include "PerformanceFigures.h"
#include "PerformanceQueries.h"
#include "PlantSites.h"

struct PerformanceTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::optional<std::string>>> rows;  // empty: no value
};

// period,energy_kwh,irradiation_kwh_m2,rated_kwp,specific_yield_kwh_kwp,performance_ratio, then
// by day clear,csr (0/1 and the day's CSR), by month or year csr,clear_days (the median CSR of
// the clear days and their count); these are empty where no site is stored.
PerformanceTable PeriodTable(const std::vector<PeriodPerformance>& periods, PerformancePeriod by);
// inverter,energy_kwh,expected_kwh,lost_kwh,availability
PerformanceTable InverterTable(const std::vector<InverterFigures>& inverters);
// pairs,first_date,last_date,rate_pct_per_year,low_pct_per_year,high_pct_per_year,method
PerformanceTable DegradationTable(const Degradation& degradation);
// plant,last_cycle,today_kwh,performance_ratio_yesterday,performance_ratio_30d,problems
PerformanceTable FleetTable(const std::vector<FleetRow>& fleet);

// latitude_deg,longitude_deg,altitude_m,tilt_deg,azimuth_deg,timezone,logger_dst (yes|no)
PerformanceTable SiteTable(const PlantSite& site);
// slot,time,zenith,azimuth,ghi,dni,dhi,poa of a logger day at the site: time the logger's
// YYYY-MM-DDTHH:MM of the slot's middle minute, degrees with 3 decimals, W/m² with 1.
PerformanceTable ClearSkyTable(const PlantSite& site, const ArchiveDate& date);

// "performance_ratio" or "clear_sky".
std::string DegradationMethodName(DegradationMethod method);

// RFC 4180 text with the header line, lines ending in CRLF.
std::string CsvText(const PerformanceTable& table);
// A number with a fixed count of decimals and a decimal point whatever the locale.
std::string FixedText(double value, int decimals);
