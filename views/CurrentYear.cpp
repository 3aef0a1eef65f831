/*
 * Picks the current year's twelve months out of the monthly energy table and adds today's energy
 * to the running month.
 */
#include "CurrentYear.h"

#include "ChartPage.h"
#include "PlantTables.h"

std::uint32_t CurrentYearSlot() {
  const std::uint32_t count = MonthCount();
  // 12 months give slot 0, 13 give slot 1; zero is caught first because the unsigned subtraction
  // would wrap.
  return count == 0 ? 0 : (count - 1) / 12;
}

std::array<std::int32_t, 12> CurrentYearMonthEnergy() {
  const long first = 12L * long(CurrentYearSlot());
  const std::int32_t today = TodayEnergy() / 100;
  std::array<std::int32_t, 12> months{};
  for (std::uint32_t m = 1; m <= 12; ++m) {
    months[m - 1] = std::int32_t(MonthlyEnergyEntry(first + long(m) - 1));
    if (m == LoggerMonth()) months[m - 1] += today;
  }
  return months;
}
