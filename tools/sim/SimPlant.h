#pragma once
// A synthetic photovoltaic plant as a data logger would report it: the weather
// (SimWeather), the inverters (SimInverters), and here the logger's memory:
// every table the logger keeps (ten-minute day series, daily and monthly
// energies, counters' energies, the minute ring) computed from the same powers
// so the words agree with each other. Everything is a pure function of the
// configuration, the seed and the logger time.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "PlantData.h"
#include "PlantLayout.h"
#include "SimClock.h"
#include "SimInverters.h"
#include "SimWeather.h"

// What the logger's words say at one minute of a day, as a service polling
// through it sees them.
struct SimMinuteWords {
  std::array<std::uint16_t, kMaxCounters> counterPower{};  // 0.1 kW, counters 1..N
  std::int64_t todayEnergy = 0;                  // the counters' day energies summed, 0.01 kWh
};

class SimPlant {
 public:
  explicit SimPlant(const PlantConfig& config);

  // Fills all blocks of `image` with the data set of logger minute `now`.
  void Fill(long long now, PlantDataImage& image);

  // The model behind the words at a logger minute.
  PlantMinute At(long long minute) const;
  // The counter (2..N) built a fifth weaker than the others, 0 when none.
  int WeakCounter() const { return inverters_.WeakCounter(); }
  // Counter k's share of the rated power and its facing.
  double ShareOf(int k) const { return inverters_.ShareOf(k); }
  Facing FacingOf(int k) const { return inverters_.FacingOf(k); }
  // Counter k's power word (0.1 kW) at a logger minute.
  std::uint16_t CounterPowerAt(int k, long long minute) const { return inverters_.CounterPower(k, At(minute)); }
  // Each minute of a day (by day number), 1440 entries.
  std::vector<SimMinuteWords> DayCourse(long long dayNumber) const;
  // Recording start (month, year) chosen by the seed: a few years before `now`.
  LoggerTime RecordingStart(const LoggerTime& now) const;

 private:
  // Minutes 0..count-1 of a day by day number.
  std::vector<PlantMinute> MinutesOfDay(long long dayNumber, int count) const;

  // Whole days, cached: past days never change.
  struct DayTotals {
    double energyKwh = 0;
    double irradiationWh = 0;  // per m2
    std::array<double, kFacings> kwhPerKwp{};  // of an array of each facing
  };
  const DayTotals& TotalsOfDay(long long dayNumber);
  // The logger's word for a whole day's plant energy, 0.1 kWh.
  std::uint16_t DayEnergyWord(long long dayNumber);

  // What the logger sums over today's minutes so far.
  struct TodaySoFar {
    std::array<double, kFacings> kwhPerKwp{};
    double irradiationWh = 0;
    double hottestC = -100;
    int maxPower = 0;  // 0.1 kW
    std::array<std::uint16_t, kMaxCounters> counterEnergy{};  // 0.01 kWh
    int counterEnergySum = 0;
  };
  TodaySoFar SumToday(const std::vector<PlantMinute>& minutes) const;
  // The parts of a data set; FillEnergyTables returns the year's kWh before today.
  void FillCounters(const TodaySoFar& today, const PlantMinute& now, PlantDataImage& image) const;
  long long FillEnergyTables(const LoggerTime& t, const LoggerTime& start, std::uint16_t todayTenths,
                             PlantDataImage& image);
  void FillCounterYears(long long yearPastKwh, const std::array<double, kFacings>& yearPastKwhPerKwp,
                        const TodaySoFar& today, PlantDataImage& image) const;
  void FillDaySeries(int slot, const std::vector<PlantMinute>& minutes, PlantDataImage& image) const;
  void FillMinuteRing(int minute, const std::vector<PlantMinute>& today, const std::vector<PlantMinute>& yesterday,
                      PlantDataImage& image) const;

  PlantConfig config_;
  SimWeather weather_;
  SimInverters inverters_;
  std::map<long long, DayTotals> days_;
};
