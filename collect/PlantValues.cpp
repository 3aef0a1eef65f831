#include "PlantValues.h"

#include "ArchiveLayout.h"
#include "ArchiveRecords.h"
#include "ChartPage.h"
#include "PlantTables.h"

namespace {
constexpr std::uint32_t kTemperatureOffset = 20;
constexpr std::uint32_t kNoTemperature = 120;  // and above: no value

bool HasSensor(const PlantDataImage& image) { return image.Word(5, 42) == 1; }

bool ClockValid(const PlantDataImage& image) { return image.Word(2, 16) < 24 && image.Word(2, 17) < 60; }

// Today's sample of the running ten minutes: day slot DayRingPosition (0 when
// above 2), index (60 x hour + minute) div 10.
std::optional<std::int64_t> IrradiationNow(const PlantDataImage& image) {
  if (!ClockValid(image)) return std::nullopt;
  std::uint32_t slot = image.Word(5, 24);
  if (slot > 2) slot = 0;
  const long index = long(image.Word(2, 16) * 60 + image.Word(2, 17)) / 10;
  return image.Linear16(ArchiveLayout::kDayIrradiationSeries + long(slot) * ArchiveLayout::kSamplesPerDay + index);
}
}  // namespace

PlantValues PlantValuesOf(const PlantDataImage& image) {
  PlantValues v;
  if (const auto t = LoggerTimeOf(image)) v.time = ArchiveTimeText(*t);
  v.powerW = PlantPower(image) * 100;
  v.maxPowerW = std::int64_t(std::int32_t(image.Word(2, 12))) * 100;
  const double today = TodayEnergy(image) * 0.01;
  v.todayKwh = today;
  v.yesterdayKwh = image.Word(5, 1) * 0.1;
  v.monthKwh = MonthTableEnergy(image) + today;
  v.yearKwh = YearTableEnergy(image) + today;
  v.totalKwh = TotalTableEnergy(image) + today;
  if (HasSensor(image)) {
    v.irradiationWm2 = IrradiationNow(image);
    if (const std::uint32_t w = image.Word(3, 81); w != 0) v.todayIrradiationKwhM2 = w / 1000.0;
    if (const std::uint32_t code = image.Word(3, 85); code != 0 && code < kNoTemperature)
      v.moduleTempMaxC = std::int64_t(code) - kTemperatureOffset;
  }
  v.inverters = ConfiguredCounters(image);
  if (const std::uint32_t d = image.Word(3, 75); d != 0) v.deviatingInverter = d;
  return v;
}

bool ReceivedEveryValueBlock(const std::bitset<32>& blocks) {
  for (std::size_t b = 2; b <= 31; ++b)
    if (!blocks.test(b)) return false;
  return true;
}

InverterValues InverterValuesOf(const PlantDataImage& image, int k) {
  return {k, std::int64_t(CounterPower(image, k)) * 100, CounterDayEnergy(image, k) * 0.01,
          CounterYearEnergyOf(image, k) * 0.01};
}

std::vector<InverterValues> AllInverterValuesOf(const PlantDataImage& image) {
  std::vector<InverterValues> all;
  const int n = ConfiguredCounters(image);
  for (int k = 1; k <= n; ++k) all.push_back(InverterValuesOf(image, k));
  return all;
}
