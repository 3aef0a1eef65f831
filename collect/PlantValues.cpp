/*
 * Converts the raw words of one plant image into watts, kWh and degrees. Nothing is cached: each
 * call works from the image it is given, so values belong together only if the image's blocks do,
 * which ReceivedEveryValueBlock lets the caller check first.
 */
#include "PlantValues.h"

#include "LinkHealth.h"
#include "PlantFigures.h"

namespace {
using namespace PlantLayout;

// Today's sample of the running ten minutes; none when the clock cannot be.
std::optional<std::int64_t> IrradiationNow(const PlantDataImage& image) {
  const std::optional<int> index = RunningSampleIndex(image);
  if (!index) return std::nullopt;
  return image.Linear16(DayIrradiationIndex(DayRingSlot(image), *index));
}
}  // namespace

PlantValues PlantValuesOf(const PlantDataImage& image) {
  PlantValues v;
  if (const auto t = LoggerTimeOf(image)) v.time = CalendarTimeText(*t);
  v.powerW = PlantPower(image) * 100;
  // Read as signed before widening: the word 0xFFFFFFFF gives -1 and so -100 W, not some 429 GW.
  v.maxPowerW = std::int64_t(std::int32_t(WordOf(image, kMaxPowerToday))) * 100;
  const double today = TodayEnergy(image) * 0.01;
  v.todayKwh = today;
  v.yesterdayKwh = WordOf(image, kYesterdayEnergy) * 0.1;
  // The table sums lack today, so the same figure is added to all three.
  v.monthKwh = MonthTableEnergy(image) + today;
  v.yearKwh = YearTableEnergy(image) + today;
  v.totalKwh = TotalTableEnergy(image) + today;
  // Without a sensor these fields stay empty, so that no reader takes them for a measured 0.
  if (HasSensor(image)) {
    v.irradiationWm2 = IrradiationNow(image);
    if (const std::uint32_t w = WordOf(image, kTodayIrradiation); w != 0) v.todayIrradiationKwhM2 = w / 1000.0;
    if (const std::optional<int> t = ModuleTemperatureMax(image)) v.moduleTempMaxC = *t;
  }
  v.inverters = ConfiguredCounters(image);
  if (const std::uint32_t d = WordOf(image, kDeviatingCounter); d != 0) v.deviatingInverter = d;
  return v;
}

bool ReceivedEveryValueBlock(const std::bitset<32>& blocks) { return DataBlocksIn(blocks) == kDataBlocks; }

InverterValues InverterValuesOf(const PlantDataImage& image, int k) {
  return {k, std::int64_t(CounterPower(image, k)) * 100, CounterDayEnergy(image, k) * 0.01,
          CounterYearEnergyOf(image, k) * 0.01};
}

std::vector<InverterValues> AllInverterValuesOf(const PlantDataImage& image) {
  std::vector<InverterValues> all;
  const int n = ConfiguredCounters(image);
  // Counters are numbered from 1, so inverter k lands at index k - 1.
  for (int k = 1; k <= n; ++k) all.push_back(InverterValuesOf(image, k));
  return all;
}
