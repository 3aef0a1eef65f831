#pragma once
// A synthetic photovoltaic plant as a data logger would report it: bell-shaped
// irradiation by daytime and season with clouds drawn from a seed, inverters of
// their own size and facing (east, south, west) whose power follows it, and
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

struct PlantConfig {
  int counters = 12;        // 1..48
  double ratedKwp = 10.0;   // served in 0.1 kWp
  bool sensor = true;       // irradiation and module-temperature sensor
  std::uint64_t seed = 1;
  std::vector<int> inverterFaults;  // counters (1..N) that produce nothing
  // Output x (1 - degradationPct / 100 x years since degradationFromDay).
  double degradationPct = 0;
  long long degradationFromDay = 0;  // day number, the recording start
};

inline constexpr int kMaxCounters = PlantLayout::kCounters;

// Where an inverter's modules face: east and west shift its daily curve
// towards the morning or the afternoon.
enum class Facing { East, South, West };
inline constexpr int kFacings = 3;

// What the logger's words say at one minute of a day, as a service polling
// through it sees them.
struct SimMinuteWords {
  std::array<std::uint16_t, kMaxCounters> counterPower{};  // 0.1 kW, counters 1..N
  std::int64_t todayEnergy = 0;                  // the counters' day energies summed, 0.01 kWh
};

// The weather and the plant at one minute.
struct PlantMinute {
  double irradiationWm2 = 0;
  double moduleTemperatureC = 0;
  std::array<double, kFacings> yieldPerKwp{};  // kW per kWp of an array of each facing, at its limit at most
  double powerKw = 0;                          // the plant: the sum of its inverters
};

class SimPlant {
 public:
  explicit SimPlant(const PlantConfig& config);

  // Fills all blocks of `image` with the data set of logger minute `now`.
  void Fill(long long now, PlantDataImage& image);

  // The model behind the words at a logger minute.
  PlantMinute At(long long minute) const;
  // The counter (2..N) built a fifth weaker than the others, 0 when none.
  int WeakCounter() const { return weakCounter_; }
  // Counter k's share of the rated power and its facing.
  double ShareOf(int k) const { return inverters_[std::size_t(k - 1)].share; }
  Facing FacingOf(int k) const { return inverters_[std::size_t(k - 1)].facing; }
  // Counter k's power word (0.1 kW) at a logger minute.
  std::uint16_t CounterPowerAt(int k, long long minute) const { return CounterPower(k, At(minute)); }
  // Each minute of a day (by day number), 1440 entries.
  std::vector<SimMinuteWords> DayCourse(long long dayNumber) const;
  // Recording start (month, year) chosen by the seed: a few years before `now`.
  LoggerTime RecordingStart(const LoggerTime& now) const;

 private:
  // The model. What stays the same over a day: the sun's path, the day's
  // warmth and its clouds.
  struct DaySky {
    double sunrise;   // hours
    double length;    // hours of daylight
    double peak;      // clear-sky irradiation at noon, W/m2
    double ambientC;  // mean air temperature
    double output;    // what ageing leaves of the modules' output
    std::array<double, 145> clouds;  // cloud factor at each ten-minute mark, and the next midnight's
  };
  DaySky SkyOfDay(long long dayNumber) const;
  double CloudKnot(long long tenMinutes) const;
  // The minute `ofDay` of a day, given the sines of its sun and cycle angles.
  PlantMinute Sample(const DaySky& sky, long long ofDay, double sunSine, double sunCosine, double cycleSine) const;
  // Minutes 0..count-1 of a day by day number.
  std::vector<PlantMinute> MinutesOfDay(long long dayNumber, int count) const;
  double Random(long long a, long long b) const;  // uniform 0..1, pure in (seed, a, b)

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
  // Counter k's power in kW, and in 0.1 kW as the logger rounds it.
  double InverterKw(int k, const PlantMinute& sample) const;
  std::uint16_t CounterPower(int k, const PlantMinute& sample) const;
  // Counter k's energy in kWh, given what an array of each facing made per kWp;
  // `healthy`: as if it worked like the others.
  double InverterKwh(int k, const std::array<double, kFacings>& kwhPerKwp, bool healthy = false) const;
  // The deviation flag: the first counter whose energy today strays more than
  // a tenth from what counter 1's yield makes of its size and facing.
  int DeviatingCounter(const TodaySoFar& today) const;

  // The parts of a data set; FillEnergyTables returns the year's kWh before today.
  void FillCounters(const TodaySoFar& today, const PlantMinute& now, PlantDataImage& image) const;
  long long FillEnergyTables(const LoggerTime& t, const LoggerTime& start, std::uint16_t todayTenths,
                             PlantDataImage& image);
  void FillCounterYears(long long yearPastKwh, const std::array<double, kFacings>& yearPastKwhPerKwp,
                        const TodaySoFar& today, PlantDataImage& image) const;
  void FillDaySeries(int slot, const std::vector<PlantMinute>& minutes, PlantDataImage& image) const;
  void FillMinuteRing(int minute, const std::vector<PlantMinute>& today, const std::vector<PlantMinute>& yesterday,
                      PlantDataImage& image) const;

  struct Inverter {
    double share = 0;       // of the rated power; all add up to 1
    Facing facing = Facing::South;
    double health = 1;      // 1, 0.8 for the weak counter, 0 for a faulted one
  };
  PlantConfig config_;
  std::array<Inverter, kMaxCounters> inverters_{};
  std::array<double, kFacings> facingShares_{};  // healthy kWp share of each facing
  int weakCounter_ = 0;
  std::map<long long, DayTotals> days_;
};
