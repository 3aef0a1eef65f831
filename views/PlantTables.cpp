#include "PlantTables.h"

#include "PlantData.h"

namespace {
constexpr long kMonthlyEnergyStart = 1333;    // block 18 word 33
constexpr long kDailyEnergyStart = 967;       // block 14 word 67
constexpr long kCounterYearStart = 1586;      // block 20 word 86

constexpr std::array<int, kCounters> MakePowerSlots() {
  std::array<int, kCounters> s{};
  for (int k = 1; k <= 36; ++k) s[k - 1] = 104 + k;   // block 3 word 4 + k
  for (int k = 37; k <= 48; ++k) s[k - 1] = 171 + k;  // block 4 word k - 29
  return s;
}

constexpr std::array<int, kCounters> MakeDayEnergySlots() {
  std::array<int, kCounters> s{};
  for (int k = 1; k <= 27; ++k) s[k - 1] = 140 + k;   // block 3 word 40 + k
  for (int k = 28; k <= 40; ++k) s[k - 1] = 159 + k;  // block 3 word 59 + k
  for (int k = 41; k <= 48; ++k) s[k - 1] = 159 + k;  // block 4 word k - 41
  return s;
}
}  // namespace

const std::array<int, kCounters> CounterPowerSlots = MakePowerSlots();
const std::array<int, kCounters> CounterDayEnergySlots = MakeDayEnergySlots();
std::array<std::uint32_t, kCounters> CounterYearEnergy{};

std::uint32_t MonthlyEnergyEntry(long entry) {
  if (entry < 0 || entry >= kMonthlyEnergyEntries) return 0;
  return PlantData.Linear16(kMonthlyEnergyStart + entry);
}

std::uint32_t MonthCount() { return PlantData.Word(2, 24); }

std::uint32_t DailyEnergyEntry(long entry) {
  if (entry < 0 || entry >= kDailyEnergyEntries) return 0;
  return PlantData.Linear16(kDailyEnergyStart + entry);
}

int ConfiguredCounters() {
  const std::uint32_t n = PlantData.Word(5, 37);
  return n > std::uint32_t(kCounters) ? kCounters : int(n);
}

std::uint32_t CounterPower(int k) {
  return k >= 1 && k <= kCounters ? PlantData.Slot32(CounterPowerSlots[std::size_t(k - 1)]) : 0;
}

std::uint32_t CounterDayEnergy(int k) {
  return k >= 1 && k <= kCounters ? PlantData.Slot32(CounterDayEnergySlots[std::size_t(k - 1)]) : 0;
}

void BuildCounterYearEnergy() {
  for (int k = 1; k <= kCounters; ++k) {
    const std::uint32_t high = PlantData.Linear16(kCounterYearStart + 2 * (k - 1));
    const std::uint32_t low = PlantData.Linear16(kCounterYearStart + 2 * (k - 1) + 1);
    CounterYearEnergy[std::size_t(k - 1)] = high << 16 | low;
  }
}
