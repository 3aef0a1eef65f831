#pragma once
// The simulated plant's weather: bell-shaped irradiation by daytime and season
// with clouds drawn from a seed, the modules' temperature, and what an array
// of each facing makes of it per kWp (less as the modules age). A pure
// function of the seed and the minute.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "ClearSky.h"

#include "PlantLayout.h"

// The sky model of --site: the clear sky over the site in the modules' plane
// times the day's clouds drives irradiation and power. The logger keeps the
// standard time of the longitude's hour zone (UTC + round(lon / 15) h) all year.
struct SimSky {
  sky::Site site{48.1, 11.6, 0.0, {30.0, 180.0}};  // southern Germany, 30 degrees south
  int UtcOffsetMinutes() const;
};

struct PlantConfig {
  int counters = 12;        // 1..48
  double ratedKwp = 10.0;   // served in 0.1 kWp
  bool sensor = true;       // irradiation and module-temperature sensor
  std::uint64_t seed = 1;
  std::vector<int> inverterFaults;  // counters (1..N) that produce nothing
  // Output x (1 - degradationPct / 100 x years since degradationFromDay).
  double degradationPct = 0;
  long long degradationFromDay = 0;  // day number, the recording start
  std::optional<SimSky> sky;         // none: the bell-shaped sky of the plain simulator
};

// What the simulated plant makes of the irradiation in its modules' plane
// before the modules warm up and age.
inline constexpr double kSimPerformanceRatio = 0.86;

inline constexpr int kMaxCounters = PlantLayout::kCounters;

// Where an inverter's modules face: east and west shift its daily curve
// towards the morning or the afternoon.
enum class Facing { East, South, West };
inline constexpr int kFacings = 3;

// The weather and the plant at one minute.
struct PlantMinute {
  double irradiationWm2 = 0;
  double moduleTemperatureC = 0;
  std::array<double, kFacings> yieldPerKwp{};  // kW per kWp of an array of each facing, at its limit at most
  double powerKw = 0;                          // the plant: the sum of its inverters
};

// Uniform 0..1, a pure function of (seed, a, b).
double SimRandom(std::uint64_t seed, long long a, long long b);

class SimWeather {
 public:
  explicit SimWeather(const PlantConfig& config);

  // The weather at a logger minute, and minutes 0..count-1 of a day by day
  // number; the plant's power is left 0.
  PlantMinute At(long long minute) const;
  std::vector<PlantMinute> MinutesOfDay(long long dayNumber, int count) const;
  // With a sky model: whether the day (by day number) is cloudless.
  bool Cloudless(long long dayNumber) const;

 private:
  // What stays the same over a day: the sun's path, the day's warmth and its clouds.
  struct DaySky {
    double sunrise;   // hours
    double length;    // hours of daylight
    double peak;      // clear-sky irradiation at noon, W/m2
    double ambientC;  // mean air temperature
    double output;    // what ageing leaves of the modules' output
    std::array<double, 145> clouds;  // cloud factor at each ten-minute mark, and the next midnight's
    const std::array<double, sky::kSlotsPerDay>* poa = nullptr;  // with a sky model: clear sky at each slot's middle
  };
  DaySky SkyOfDay(long long dayNumber) const;
  double CloudKnot(long long tenMinutes) const;
  // The minute `ofDay` of a day, given the sines of its sun and cycle angles.
  PlantMinute Sample(const DaySky& sky, long long ofDay, double sunSine, double sunCosine, double cycleSine) const;

  // The clear sky in the plane at each slot's middle of a day, cached: the
  // sun's position is the costly part.
  const std::array<double, sky::kSlotsPerDay>& PlaneOfDay(long long dayNumber) const;
  double PlaneAt(const DaySky& sky, long long ofDay) const;

  std::uint64_t seed_;
  double degradationPct_;
  long long degradationFromDay_;
  std::optional<SimSky> sky_;
  mutable std::map<long long, std::array<double, sky::kSlotsPerDay>> planes_;
};
