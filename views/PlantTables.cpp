#include "PlantTables.h"

#include <algorithm>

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

std::uint32_t MonthlyEnergyEntry(const PlantDataImage& image, long entry) {
  if (entry < 0 || entry >= kMonthlyEnergyEntries) return 0;
  return image.Linear16(kMonthlyEnergyStart + entry);
}
std::uint32_t MonthlyEnergyEntry(long entry) { return MonthlyEnergyEntry(PlantData, entry); }

std::uint32_t MonthCount(const PlantDataImage& image) { return image.Word(2, 24); }
std::uint32_t MonthCount() { return MonthCount(PlantData); }

namespace {
// Entries from..to-1 of the monthly table; the sum stops at the table's end.
std::int32_t MonthlySum(const PlantDataImage& image, std::uint32_t from, std::uint32_t to) {
  to = std::min<std::uint32_t>(to, kMonthlyEnergyEntries);
  std::int32_t sum = 0;
  for (std::uint32_t i = from; i < to; ++i) sum += std::int32_t(MonthlyEnergyEntry(image, i));
  return sum;
}
}  // namespace

std::int32_t MonthTableEnergy(const PlantDataImage& image) {
  const std::uint32_t count = MonthCount(image);
  return count == 0 ? 0 : std::int32_t(MonthlyEnergyEntry(image, long(count) - 1));
}

std::int32_t YearTableEnergy(const PlantDataImage& image) {
  const std::uint32_t count = MonthCount(image);
  return count == 0 ? 0 : MonthlySum(image, (count - 1) / 12 * 12, count);
}

std::int32_t TotalTableEnergy(const PlantDataImage& image) { return MonthlySum(image, 0, MonthCount(image)); }

std::uint32_t DailyEnergyEntry(long entry) {
  if (entry < 0 || entry >= kDailyEnergyEntries) return 0;
  return PlantData.Linear16(kDailyEnergyStart + entry);
}

int ConfiguredCounters(const PlantDataImage& image) {
  const std::uint32_t n = image.Word(5, 37);
  return n > std::uint32_t(kCounters) ? kCounters : int(n);
}
int ConfiguredCounters() { return ConfiguredCounters(PlantData); }

std::uint32_t CounterPower(const PlantDataImage& image, int k) {
  return k >= 1 && k <= kCounters ? image.Slot32(CounterPowerSlots[std::size_t(k - 1)]) : 0;
}
std::uint32_t CounterPower(int k) { return CounterPower(PlantData, k); }

std::uint32_t CounterDayEnergy(const PlantDataImage& image, int k) {
  return k >= 1 && k <= kCounters ? image.Slot32(CounterDayEnergySlots[std::size_t(k - 1)]) : 0;
}
std::uint32_t CounterDayEnergy(int k) { return CounterDayEnergy(PlantData, k); }

std::int64_t PlantPower(const PlantDataImage& image) {
  std::int64_t sum = 0;
  for (int k = 1; k <= kCounters; ++k) sum += CounterPower(image, k);
  return sum;
}

std::uint32_t CounterYearEnergyOf(const PlantDataImage& image, int k) {
  if (k < 1 || k > kCounters) return 0;
  const std::uint32_t high = image.Linear16(CounterYearEnergyHigh(k));
  const std::uint32_t low = image.Linear16(CounterYearEnergyHigh(k) + 1);
  return high << 16 | low;
}

void BuildCounterYearEnergy() {
  for (int k = 1; k <= kCounters; ++k) CounterYearEnergy[std::size_t(k - 1)] = CounterYearEnergyOf(PlantData, k);
}
