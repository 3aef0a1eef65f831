#include "SimWeather.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "SimClock.h"

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDaysPerYear = 365.2425;
constexpr long long kMarchEquinox1970 = 79;  // day number of 1970-03-21
constexpr double kSolarNoonHours = 13.0;     // the logger keeps local (summer) time
// An east or a west array: a tenth less than a south one over the day, its
// curve leaning towards the sun's side.
constexpr double kSideGain = 0.9;
constexpr double kSideLean = 0.6;

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Sine of the season: +1 at midsummer, -1 at midwinter.
double Season(long long dayNumber) { return std::sin(kTwoPi * double(dayNumber - kMarchEquinox1970) / kDaysPerYear); }
}  // namespace

double SimRandom(std::uint64_t seed, long long a, long long b) {
  const std::uint64_t h = Mix(seed ^ Mix(std::uint64_t(a) ^ Mix(std::uint64_t(b))));
  return double(h >> 11) * 0x1.0p-53;
}

int SimSky::UtcOffsetMinutes() const { return 60 * int(std::lround(site.longitudeDeg / 15.0)); }

SimWeather::SimWeather(const PlantConfig& config)
    : seed_(config.seed),
      degradationPct_(config.degradationPct),
      degradationFromDay_(config.degradationFromDay),
      sky_(config.sky) {}

bool SimWeather::Cloudless(long long dayNumber) const { return sky_ && SimRandom(seed_, dayNumber, 2) < 0.3; }

const std::array<double, sky::kSlotsPerDay>& SimWeather::PlaneOfDay(long long dayNumber) const {
  if (const auto it = planes_.find(dayNumber); it != planes_.end()) return it->second;
  if (planes_.size() > 8) planes_.erase(planes_.begin());  // a few days around the clock are asked for
  const LoggerTime t = TimeOfMinute(dayNumber * kMinutesPerDay);
  const sky::ClearSkyDay day = sky::ClearSkyOfDay(sky_->site, t.year, t.month, t.day, sky_->UtcOffsetMinutes());
  std::array<double, sky::kSlotsPerDay> poa{};
  for (std::size_t i = 0; i < poa.size(); ++i) poa[i] = day[i].poa;
  return planes_.emplace(dayNumber, poa).first->second;
}

// Between two slots' middles the clear sky changes linearly.
double SimWeather::PlaneAt(const DaySky& sky, long long ofDay) const {
  const std::array<double, sky::kSlotsPerDay>& poa = *sky.poa;
  const double at = (double(ofDay) + 0.5 - 5.0) / 10.0;  // in slots, from the first slot's middle
  if (at <= 0) return poa.front();
  if (at >= double(poa.size() - 1)) return poa.back();
  const auto below = std::size_t(at);
  const double t = at - double(below);
  return poa[below] * (1 - t) + poa[below + 1] * t;
}

// The cloud factor at a ten-minute mark: the day's cloudiness (clear, mixed or
// overcast) dims each mark by its own amount.
double SimWeather::CloudKnot(long long tenMinutes) const {
  const long long day = tenMinutes * 10 / kMinutesPerDay;
  const double kind = SimRandom(seed_, day, 2), amount = SimRandom(seed_, day, 3);
  if (sky_) {
    // Under the sky model a clear day has no cloud at all; the others' clouds
    // come and go over the whole range of their cloudiness, at least 45 %, so
    // no cloudy day passes for a hazy clear one.
    if (kind < 0.3) return 1.0;
    const double cloudiness = kind < 0.7 ? 0.45 + 0.3 * amount : 0.75 + 0.2 * amount;
    return 1.0 - cloudiness * SimRandom(seed_, tenMinutes, 1);
  }
  const double cloudiness = kind < 0.3 ? 0.05 * amount : kind < 0.7 ? 0.3 + 0.4 * amount : 0.75 + 0.2 * amount;
  return 1.0 - cloudiness * (0.5 + 0.5 * SimRandom(seed_, tenMinutes, 1));
}

SimWeather::DaySky SimWeather::SkyOfDay(long long dayNumber) const {
  const double season = Season(dayNumber);
  const double length = 12.0 + 4.0 * season;
  const double warmth = std::sin(kTwoPi * double(dayNumber - 115) / kDaysPerYear);  // warmest late July
  const double years = std::max(0.0, double(dayNumber - degradationFromDay_) / kDaysPerYear);
  const double output = std::max(0.0, 1.0 - degradationPct_ / 100.0 * years);
  DaySky sky{kSolarNoonHours - length / 2, length, 620.0 + 330.0 * season, 10.0 + 10.0 * warmth, output, {}};
  const long long firstKnot = dayNumber * kMinutesPerDay / 10;
  for (std::size_t j = 0; j < sky.clouds.size(); ++j) sky.clouds[j] = CloudKnot(firstKnot + long(j));
  if (sky_) sky.poa = &PlaneOfDay(dayNumber);
  return sky;
}

namespace {
// The sun's angle (0..pi over the daylight) and the angle of the day's
// temperature cycle (warmest at 15:00) at the middle of a minute of the day.
double SunAngle(double sunrise, double length, long long ofDay) {
  return std::numbers::pi * ((double(ofDay) + 0.5) / 60.0 - sunrise) / length;
}
double CycleAngle(long long ofDay) { return kTwoPi * ((double(ofDay) + 0.5) / double(kMinutesPerDay) - 0.375); }
}  // namespace

PlantMinute SimWeather::Sample(const DaySky& sky, long long ofDay, double sunSine, double sunCosine,
                               double cycleSine) const {
  PlantMinute sample;
  sample.moduleTemperatureC = sky.ambientC + 4.0 * cycleSine;
  const double x = SunAngle(sky.sunrise, sky.length, ofDay) / std::numbers::pi;
  const double plane = sky.poa ? PlaneAt(sky, ofDay) : 0;
  if (sky.poa ? plane <= 0 : (x <= 0 || x >= 1)) return sample;
  // Clouds between two ten-minute marks change linearly.
  const double t = double(ofDay % 10) / 10.0;
  const double clouds = sky.clouds[std::size_t(ofDay / 10)] * (1 - t) + sky.clouds[std::size_t(ofDay / 10 + 1)] * t;
  sample.irradiationWm2 = (sky.poa ? plane : sky.peak * sunSine * std::sqrt(sunSine)) * clouds;
  sample.moduleTemperatureC += 0.03 * sample.irradiationWm2;
  const double heat = std::max(0.0, sample.moduleTemperatureC - 25.0);
  const double south = sample.irradiationWm2 / 1000.0 * kSimPerformanceRatio * (1.0 - 0.004 * heat);
  if (sky.poa) {
    // Every array lies in the site's one plane.
    sample.yieldPerKwp.fill(std::min(1.0, south) * sky.output);
    return sample;
  }
  // The sun's cosine is +1 at sunrise and -1 at sunset; no inverter gives
  // more than its size.
  sample.yieldPerKwp[std::size_t(Facing::East)] = std::min(1.0, south * kSideGain * (1 + kSideLean * sunCosine));
  sample.yieldPerKwp[std::size_t(Facing::South)] = std::min(1.0, south);
  sample.yieldPerKwp[std::size_t(Facing::West)] = std::min(1.0, south * kSideGain * (1 - kSideLean * sunCosine));
  for (int f = 0; f < kFacings; ++f) sample.yieldPerKwp[std::size_t(f)] *= sky.output;
  return sample;
}

PlantMinute SimWeather::At(long long minute) const {
  const DaySky sky = SkyOfDay(minute / kMinutesPerDay);
  const long long ofDay = minute % kMinutesPerDay;
  const double sun = SunAngle(sky.sunrise, sky.length, ofDay);
  return Sample(sky, ofDay, std::sin(sun), std::cos(sun), std::sin(CycleAngle(ofDay)));
}

std::vector<PlantMinute> SimWeather::MinutesOfDay(long long dayNumber, int count) const {
  const DaySky sky = SkyOfDay(dayNumber);
  std::vector<PlantMinute> minutes(std::size_t(std::clamp<long long>(count, 0, kMinutesPerDay)));
  // Both sines advance by a fixed angle a minute: rotate them instead of
  // calling sin for every minute of the history.
  struct Rotor {
    double sine, cosine, stepSine, stepCosine;
    Rotor(double angle, double step)
        : sine(std::sin(angle)), cosine(std::cos(angle)), stepSine(std::sin(step)), stepCosine(std::cos(step)) {}
    void Advance() {
      const double s = sine * stepCosine + cosine * stepSine;
      cosine = cosine * stepCosine - sine * stepSine;
      sine = s;
    }
  };
  Rotor sun(SunAngle(sky.sunrise, sky.length, 0), std::numbers::pi / (60.0 * sky.length));
  Rotor cycle(CycleAngle(0), kTwoPi / double(kMinutesPerDay));
  for (std::size_t m = 0; m < minutes.size(); ++m, sun.Advance(), cycle.Advance())
    minutes[m] = Sample(sky, long(m), sun.sine, sun.cosine, cycle.sine);
  return minutes;
}
