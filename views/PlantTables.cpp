#include "PlantTables.h"

#include "CounterWords.h"
#include "PlantData.h"

namespace {
constexpr long kMonthlyEnergyStart = 1333;    // block 18 word 33
constexpr long kDailyEnergyStart = 967;       // block 14 word 67

constexpr std::array<int, kCounters> MakePowerSlots() {
  std::array<int, kCounters> s{};
  for (int k = 1; k <= kCounters; ++k) s[k - 1] = CounterPowerSlot(k);
  return s;
}

constexpr std::array<int, kCounters> MakeDayEnergySlots() {
  std::array<int, kCounters> s{};
  for (int k = 1; k <= kCounters; ++k) s[k - 1] = CounterDayEnergySlot(k);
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
    const std::uint32_t high = PlantData.Linear16(CounterYearEnergyHigh(k));
    const std::uint32_t low = PlantData.Linear16(CounterYearEnergyHigh(k) + 1);
    CounterYearEnergy[std::size_t(k - 1)] = high << 16 | low;
  }
}
