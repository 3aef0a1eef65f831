/*
 * Works out what the performance pages draw from figures already read. Which ratio they show is
 * settled first, because the days, the months, the year and the degradation history take theirs
 * through ratioOf or periodRatio. The days are then split into the shown month and year and
 * grouped by PerformanceByPeriod, the inverters are added up, and the degradation figures are
 * copied over.
 */
#include "PerformancePageFill.h"

#include <cstdio>
#include <string>

namespace {
bool InMonth(const ArchiveDate& d, int year, int month) { return d.year == year && d.month == month; }

// "YYYY-MM" and "YYYY" periods back into numbers.
std::optional<std::pair<int, int>> YearMonthOf(const std::string& period) {
  int year = 0, month = 0;
  // "2024-06" gives 2024 and 6; a bare "2024" fails the length test and gives nothing.
  if (period.size() != 7 || std::sscanf(period.c_str(), "%d-%d", &year, &month) != 2) return std::nullopt;
  return std::pair{year, month};
}
}  // namespace

PerformancePageData FillPerformancePages(const PerformancePageSource& s) {
  PerformancePageData d;
  d.year = s.year;
  d.month = s.month;

  // Without any sensor ratio but with clear days, the clear sky stands in.
  bool sensor = false, clearDays = false;
  for (const DayPerformance& day : s.days) {
    sensor = sensor || day.performanceRatio.has_value();
    clearDays = clearDays || (day.clear && *day.clear);
  }
  // The days span the whole record, so a single sensor ratio in any year keeps the pages on the
  // performance ratio, even if the shown month has none.
  d.clearSky = !sensor && clearDays;
  // The ratio a day shows: its PR, or its CSR when it was clear.
  const auto ratioOf = [&](const DayPerformance& day) -> std::optional<double> {
    if (!d.clearSky) return day.performanceRatio;
    return day.clear && *day.clear ? day.clearSkyRatio : std::nullopt;
  };
  const auto periodRatio = [&](const PeriodPerformance& p) { return d.clearSky ? p.clearSkyRatio : p.performanceRatio; };

  std::vector<DayPerformance> monthDays, yearDays;
  std::vector<double> firstRatios;
  for (const DayPerformance& day : s.days) {
    // Taken before the year filter, so these are the record's first 365 days that have a ratio;
    // days without one use up no place. Their median becomes the reference of the degradation
    // page.
    if (const auto r = ratioOf(day); r && firstRatios.size() < 365) firstRatios.push_back(*r);
    if (day.date.year != s.year) continue;
    yearDays.push_back(day);
    if (day.date.month != s.month) continue;
    monthDays.push_back(day);
    PerformanceDayFigures f{day.date.day, day.specificYield, ratioOf(day), std::nullopt};
    if (const auto t = s.moduleTempMaxC.find(day.date); t != s.moduleTempMaxC.end()) f.moduleTempMaxC = t->second;
    d.days.push_back(f);
  }
  for (const auto& [date, temp] : s.moduleTempMaxC)
    if (InMonth(date, s.year, s.month)) {
      // A day with a temperature but no performance figures still gets an entry, placed after the
      // others: figures for days 1 and 3 and a temperature for day 2 give the order 1, 3, 2.
      bool known = false;
      for (const PerformanceDayFigures& f : d.days) known = known || f.day == date.day;
      if (!known) d.days.push_back({date.day, std::nullopt, std::nullopt, temp});
    }

  for (const PeriodPerformance& p : PerformanceByPeriod(monthDays, PerformancePeriod::Month)) {
    d.monthPerformanceRatio = periodRatio(p);
    d.monthSpecificYield = p.specificYield;
    if (d.clearSky) d.monthClearDays = p.clearDays;
  }
  for (const PeriodPerformance& p : PerformanceByPeriod(yearDays, PerformancePeriod::Month))
    if (const auto ym = YearMonthOf(p.period)) d.months.push_back({ym->second, p.specificYield, periodRatio(p)});
  for (const PeriodPerformance& p : PerformanceByPeriod(yearDays, PerformancePeriod::Year)) {
    d.yearPerformanceRatio = periodRatio(p);
    d.yearSpecificYield = p.specificYield;
    if (d.clearSky) d.yearClearDays = p.clearDays;
  }

  d.inverterDay = s.inverterDay;
  PerformanceInverterFigures total;
  int counted = 0, up = 0;
  const auto add = [](std::optional<double>& sum, const std::optional<double>& v) {
    // The sum stays empty until a first value arrives, so a column without figures has no total
    // instead of 0.
    if (v) sum = sum.value_or(0.0) + *v;
  };
  for (const InverterFigures& k : s.inverters) {
    d.inverters.push_back({k.inverter, k.energyKwh, k.expectedKwh, k.lostKwh, k.availability});
    add(total.energyKwh, k.energyKwh);
    add(total.expectedKwh, k.expectedKwh);
    add(total.lostKwh, k.lostKwh);
    if (k.availability) {
      counted += k.countedMinutes;
      up += k.upMinutes;
    }
  }
  // Weighted by minutes: 600 of 600 and 0 of 200 give 600 / 800 = 0.75, where the mean of the two
  // ratios would be 0.5.
  if (counted > 0) total.availability = double(up) / counted;
  if (!s.inverters.empty()) d.inverterTotal = total;

  const Degradation& g = s.degradation;
  d.degradation.determinable = g.determinable;
  d.degradation.ratePct = g.ratePctPerYear;
  d.degradation.lowPct = g.lowPctPerYear;
  d.degradation.highPct = g.highPctPerYear;
  d.degradation.pairs = g.pairs;
  if (g.first) d.degradation.firstDate = ArchiveDateText(*g.first);
  if (g.last) d.degradation.lastDate = ArchiveDateText(*g.last);
  d.degradation.referencePerformanceRatio = MedianOf(firstRatios);
  // Runs over the whole record, not just the shown year; months without a ratio are left out.
  for (const PeriodPerformance& p : PerformanceByPeriod(s.days, PerformancePeriod::Month))
    if (const auto ym = YearMonthOf(p.period); ym && periodRatio(p))
      d.degradation.history.push_back({ym->first, ym->second, *periodRatio(p)});
  return d;
}
