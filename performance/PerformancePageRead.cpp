/*
 * Makes four reads in turn, for the daily figures, the inverters, the degradation and the module
 * temperatures, and hands them to FillPerformancePages. The first read that gives nothing ends the
 * call, so the pages are not filled from part of the figures.
 */
#include "PerformancePageRead.h"

#include "ArchiveStore.h"
#include "ModuleTemperatures.h"
#include "PerformancePageFill.h"
#include "PerformanceQueries.h"

std::optional<PerformancePageData> ReadPerformancePages(ArchiveStore& store, const QString& plant,
                                                        const PerformanceChoice& choice, QString* error) {
  PerformancePageSource source;
  source.year = choice.year;
  source.month = choice.month;
  source.inverterDay = choice.day;

  std::optional<std::vector<DayPerformance>> days = DailyPerformance(store, plant, std::nullopt, std::nullopt, error);
  if (!days) return std::nullopt;
  source.days = std::move(*days);

  const ArchiveDate monthStart{choice.year, choice.month, 1};
  // Day 28 exists in every month; the loop steps on from there until the next day falls in another
  // month, so February 2023 stays at 28 and June ends at 30.
  ArchiveDate monthEnd = ShiftDays(monthStart, 27);
  while (ShiftDays(monthEnd, 1).month == choice.month) monthEnd = ShiftDays(monthEnd, 1);
  // A chosen day narrows only the inverter read; the temperatures still cover the month.
  const ArchiveDate from = choice.day ? ArchiveDate{choice.year, choice.month, *choice.day} : monthStart;
  const std::optional<std::vector<InverterDay>> inverterDays =
      InverterPerformance(store, plant, from, choice.day ? from : monthEnd, error);
  if (!inverterDays) return std::nullopt;
  source.inverters = InverterFiguresSummed(*inverterDays);

  const std::optional<Degradation> degradation = PlantDegradation(store, plant, std::nullopt, error);
  if (!degradation) return std::nullopt;
  source.degradation = *degradation;

  std::optional<std::map<ArchiveDate, int>> temps =
      DailyModuleTemperatureMax(store, plant, monthStart, monthEnd, error);
  if (!temps) return std::nullopt;
  source.moduleTempMaxC = std::move(*temps);
  return FillPerformancePages(source);
}
