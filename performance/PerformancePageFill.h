#pragma once
// Turns the archive's performance figures into what the performance pages
// draw. Pure code: the caller reads the figures (PerformancePageRead.h).

#include <map>
#include <optional>
#include <vector>

#include "PerformanceFigures.h"
#include "PerformancePages.h"

// Everything the pages of one month show.
struct PerformancePageSource {
  int year = 2000, month = 1;
  std::optional<int> inverterDay;  // the inverter table of this day, else of the month
  std::vector<DayPerformance> days;  // every day of the record, ascending
  std::map<ArchiveDate, int> moduleTempMaxC;  // the days' highest module temperature
  std::vector<InverterFigures> inverters;  // of the day, or summed over the month
  Degradation degradation;
};

PerformancePageData FillPerformancePages(const PerformancePageSource& source);
