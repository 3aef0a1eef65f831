#pragma once
// The plant's figures the service publishes: the daily values page's figures
// at full precision, as plain values of one image. Pure functions; MQTT, the
// web view and the metrics all take their figures from here.

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PlantData.h"

struct PlantValues {
  std::optional<std::string> time;  // logger's date and clock "YYYY-MM-DDTHH:MM"; none when it cannot be
  std::int64_t powerW = 0;          // PlantPower x 100
  std::int64_t maxPowerW = 0;       // block 2 word 12, signed, x 100
  double todayKwh = 0;              // TodayEnergy x 0.01
  double yesterdayKwh = 0;          // block 5 word 1 x 0.1
  double monthKwh = 0, yearKwh = 0, totalKwh = 0;  // monthly table sums + TodayEnergy x 0.01
  std::optional<std::int64_t> irradiationWm2;        // sensor: the current ten minutes' sample
  std::optional<double> todayIrradiationKwhM2;       // sensor and block 3 word 81 > 0
  std::optional<std::int64_t> moduleTempMaxC;        // sensor and code 1..119
  int inverters = 0;                                 // CounterCount, at most 48
  std::optional<std::int64_t> deviatingInverter;     // block 3 word 75 unless 0
};

struct InverterValues {
  int inverter = 0;         // 1..48
  std::int64_t powerW = 0;  // power word x 100
  double todayKwh = 0;      // today's word x 0.01
  double yearKwh = 0;       // CounterYearEnergy x 0.01
};

PlantValues PlantValuesOf(const PlantDataImage& image);
// Whether a sequence that received `blocks` gives values of one minute only.
// The values read blocks 2, 3 and 5, the counters' blocks and the tables
// behind them, which together span every data block: all 2..31 must have
// come in this sequence, else a published state would mix two minutes (a
// false dip at midnight).
bool ReceivedEveryValueBlock(const std::bitset<32>& blocks);
InverterValues InverterValuesOf(const PlantDataImage& image, int k);
// Inverters 1..inverters.
std::vector<InverterValues> AllInverterValuesOf(const PlantDataImage& image);

