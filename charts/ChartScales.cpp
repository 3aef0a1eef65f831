/*
 * Keeps the chart scales in one object and derives them from PlantData. Both ways of opening a
 * snapshot fill PlantData first and then call DeriveChartScales, which reads it. Pages reach the
 * values through references bound to that object's members.
 */
#include "ChartScales.h"

#include "PlantData.h"
#include "PlantFiles.h"
#include "Snapshot.h"
#include "PlantFigures.h"

ChartScaleSet LiveChartScales;

std::uint32_t& DayPowerFullScale = LiveChartScales.dayPowerFullScale;
std::uint32_t& MonthEnergyFullScale = LiveChartScales.monthEnergyFullScale;
std::uint32_t& YearEnergyFullScale = LiveChartScales.yearEnergyFullScale;
std::uint32_t& DayEnergyFullScale = LiveChartScales.dayEnergyFullScale;
float& RatedPowerScale = LiveChartScales.ratedPowerScale;
std::int32_t& RecordingStartYear = LiveChartScales.recordingStartYear;

// Assigns into the existing object, so the references above stay valid and see the defaults.
void ResetChartScales() { LiveChartScales = ChartScaleSet{}; }

void DeriveChartScales() {
  // Products are taken in 64 bits: a 16-bit rated power times 115000 does not
  // fit 32 bits above 3734.7 kWp, and every result still fits 32 bits.
  const std::uint64_t w = WordOf(PlantData, PlantLayout::kRatedPower);
  const std::uint64_t watts = w * 100;
  std::uint64_t step = (watts + watts / 10) / 12;
  const std::uint64_t unit = step < 100 ? 10 : step < 1000 ? 100 : step < 10000 ? 1000 : 10000;
  // Goes up a unit even from an exact multiple. For w = 50, or 5000 W, step 458 becomes 500 and
  // the top 6000 W; w = 0 still gives 120 W.
  step = (step / unit + 1) * unit;
  DayPowerFullScale = std::uint32_t(12 * step);
  // For 5000 W the three energy tops are 1000, 6000 and 80 kWh.
  MonthEnergyFullScale = std::uint32_t((watts * 170 / 1000 / 1000 + 1) * 1000);
  YearEnergyFullScale = std::uint32_t((watts * 1150 / 1000 / 1000 + 1) * 1000);
  DayEnergyFullScale = std::uint32_t((watts * 8 / 1000 / 40 + 1) * 40);
  RatedPowerScale = float(w) * 10.0f;
  // Keeps the scale nonzero when the rated power word is 0.
  if (RatedPowerScale == 0.0f) RatedPowerScale = 5.0f;
  RecordingStartYear = 2000 + std::int32_t(WordOf(PlantData, PlantLayout::kRecordingStartYear));
}

bool OpenSnapshot(const std::string& path) {
  // On failure the scales also stay as they were.
  if (!ReadSnapshotFile(path)) return false;
  DeriveChartScales();
  return true;
}

void OpenSnapshotBytes(const std::uint8_t* bytes, std::size_t size) {
  ApplySnapshot(PlantData, bytes, size);  // reads at most a snapshot's bytes
  DeriveChartScales();
}
