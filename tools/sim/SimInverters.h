#pragma once
// The simulated plant's inverters: each of its own size and facing (east,
// south, west) drawn from the seed, one possibly a fifth weaker, some faulted;
// what each makes of the weather, and the logger's words for it.

#include <array>
#include <cstdint>

#include "SimWeather.h"

// A value as the logger keeps it in a 16-bit word: rounded, 0..65535.
std::uint16_t Round16(double value);

class SimInverters {
 public:
  explicit SimInverters(const PlantConfig& config);

  int Count() const { return counters_; }
  // The counter (2..N) built a fifth weaker than the others, 0 when none.
  int WeakCounter() const { return weakCounter_; }
  // Counter k's share of the rated power and its facing.
  double ShareOf(int k) const { return inverters_[std::size_t(k - 1)].share; }
  Facing FacingOf(int k) const { return inverters_[std::size_t(k - 1)].facing; }

  // The plant's power in kW at a minute of weather: the sum of its inverters.
  double PlantKw(const PlantMinute& weather) const;
  // Counter k's power in kW, and in 0.1 kW as the logger rounds it.
  double InverterKw(int k, const PlantMinute& sample) const;
  std::uint16_t CounterPower(int k, const PlantMinute& sample) const;
  // Counter k's energy in kWh, given what an array of each facing made per kWp;
  // `healthy`: as if it worked like the others.
  double InverterKwh(int k, const std::array<double, kFacings>& kwhPerKwp, bool healthy = false) const;
  // The deviation flag: the first counter whose energy today (0.01 kWh words)
  // strays more than a tenth from what counter 1's yield makes of its size and facing.
  int DeviatingCounter(const std::array<std::uint16_t, kMaxCounters>& energy,
                       const std::array<double, kFacings>& kwhPerKwp) const;

 private:
  struct Inverter {
    double share = 0;       // of the rated power; all add up to 1
    Facing facing = Facing::South;
    double health = 1;      // 1, 0.8 for the weak counter, 0 for a faulted one
  };
  int counters_;
  double ratedKwp_;
  std::array<Inverter, kMaxCounters> inverters_{};
  std::array<double, kFacings> facingShares_{};  // healthy kWp share of each facing
  int weakCounter_ = 0;
};
