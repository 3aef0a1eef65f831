#pragma once
// Axis tops of the charts, derived from the plant's rated power once a minute
// and after a snapshot is opened.

#include <cstddef>
#include <cstdint>
#include <string>

// The charts' part of the pages' drawing state, kept together so a page drawn
// from another image can save and restore it whole.
struct ChartScaleSet {
  std::uint32_t dayPowerFullScale = 10;      // W, day curve
  std::uint32_t monthEnergyFullScale = 100;  // kWh, monthly energy
  std::uint32_t yearEnergyFullScale = 1000;  // kWh, yearly energy
  std::uint32_t dayEnergyFullScale = 10;     // kWh, yearly energy balance
  float ratedPowerScale = 2.0f;              // 100 x rated power in kWp; never 0
  std::int32_t recordingStartYear = 2000;    // calendar year of the first yearly bar
};

// The scales the pages draw with.
extern ChartScaleSet LiveChartScales;

// The names the pages use: each refers to its member of LiveChartScales.
extern std::uint32_t& DayPowerFullScale;
extern std::uint32_t& MonthEnergyFullScale;
extern std::uint32_t& YearEnergyFullScale;
extern std::uint32_t& DayEnergyFullScale;
extern float& RatedPowerScale;
extern std::int32_t& RecordingStartYear;

// The values before the first derivation.
void ResetChartScales();
// Derives all six from block 5 word 38 (rated power, 0.1 kWp) and word 36.
void DeriveChartScales();

// A snapshot opened as the window's "Öffnen" opens it: up to 5200 bytes into
// PlantData, then the scales derived from them; false (and PlantData
// unchanged) when the file cannot be opened.
bool OpenSnapshot(const std::string& path);
// The same for a snapshot's bytes already read (at most 5200 are taken).
void OpenSnapshotBytes(const std::uint8_t* bytes, std::size_t size);
