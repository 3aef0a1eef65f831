#include "SimPlant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDaysPerYear = 365.2425;
constexpr long long kMarchEquinox1970 = 79;  // day number of 1970-03-21
constexpr double kSolarNoonHours = 13.0;     // the logger keeps local (summer) time
constexpr double kPerformanceRatio = 0.86;
constexpr std::array<int, 5> kTariffs{8, 13, 29, 39, 43};  // euro cents per kWh
// Day-of-year index of each month's first day in the logger's 366-day layout.
constexpr std::array<int, 13> kMonthStart{0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

std::uint16_t Round16(double value) {
  if (!(value > 0)) return 0;
  return value >= 65535.0 ? 65535 : std::uint16_t(std::lround(value));
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Sine of the season: +1 at midsummer, -1 at midwinter.
double Season(long long dayNumber) { return std::sin(kTwoPi * double(dayNumber - kMarchEquinox1970) / kDaysPerYear); }

void SetLinear16(PlantDataImage& image, int index, std::uint16_t value) { image.Area16[std::size_t(index)] = value; }
}  // namespace

BlockWord CounterPowerWord(int k) { return k <= 36 ? BlockWord{3, 4 + k} : BlockWord{4, k - 29}; }

BlockWord CounterDayEnergyWord(int k) {
  if (k <= 27) return {3, 40 + k};
  if (k <= 40) return {3, 59 + k};
  return {4, k - 41};
}

SimPlant::SimPlant(const PlantConfig& config) : config_(config) {
  config_.counters = std::clamp(config_.counters, 1, kMaxCounters);
  const int n = config_.counters;
  if (n >= 2 && Random(0, 5) < 1.0 / 3.0) weakCounter_ = 2 + std::min(n - 2, int(Random(0, 6) * (n - 1)));
  double total = 0;
  for (int k = 1; k <= n; ++k) {
    double share = 1.0 + 0.06 * (Random(k, 4) - 0.5);  // counters differ by a few percent
    if (k == weakCounter_) share *= 0.8;
    shares_[k - 1] = share;
    total += share;
  }
  for (int k = 1; k <= n; ++k) shares_[k - 1] /= total;
}

double SimPlant::Random(long long a, long long b) const {
  const std::uint64_t h = Mix(config_.seed ^ Mix(std::uint64_t(a) ^ Mix(std::uint64_t(b))));
  return double(h >> 11) * 0x1.0p-53;
}

// The cloud factor at a ten-minute mark: the day's cloudiness (clear, mixed or
// overcast) dims each mark by its own amount.
double SimPlant::CloudKnot(long long tenMinutes) const {
  const long long day = tenMinutes * 10 / kMinutesPerDay;
  const double kind = Random(day, 2), amount = Random(day, 3);
  const double cloudiness = kind < 0.3 ? 0.05 * amount : kind < 0.7 ? 0.3 + 0.4 * amount : 0.75 + 0.2 * amount;
  return 1.0 - cloudiness * (0.5 + 0.5 * Random(tenMinutes, 1));
}

SimPlant::DaySky SimPlant::SkyOfDay(long long dayNumber) const {
  const double season = Season(dayNumber);
  const double length = 12.0 + 4.0 * season;
  const double warmth = std::sin(kTwoPi * double(dayNumber - 115) / kDaysPerYear);  // warmest late July
  DaySky sky{kSolarNoonHours - length / 2, length, 620.0 + 330.0 * season, 10.0 + 10.0 * warmth, {}};
  const long long firstKnot = dayNumber * kMinutesPerDay / 10;
  for (std::size_t j = 0; j < sky.clouds.size(); ++j) sky.clouds[j] = CloudKnot(firstKnot + long(j));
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

PlantMinute SimPlant::Sample(const DaySky& sky, long long ofDay, double sunSine, double cycleSine) const {
  PlantMinute sample;
  sample.moduleTemperatureC = sky.ambientC + 4.0 * cycleSine;
  const double x = SunAngle(sky.sunrise, sky.length, ofDay) / std::numbers::pi;
  if (x <= 0 || x >= 1) return sample;
  // Clouds between two ten-minute marks change linearly.
  const double t = double(ofDay % 10) / 10.0;
  const double clouds = sky.clouds[std::size_t(ofDay / 10)] * (1 - t) + sky.clouds[std::size_t(ofDay / 10 + 1)] * t;
  sample.irradiationWm2 = sky.peak * sunSine * std::sqrt(sunSine) * clouds;
  sample.moduleTemperatureC += 0.03 * sample.irradiationWm2;
  const double heat = std::max(0.0, sample.moduleTemperatureC - 25.0);
  const double power =
      config_.ratedKwp * sample.irradiationWm2 / 1000.0 * kPerformanceRatio * (1.0 - 0.004 * heat);
  sample.powerKw = std::min(power, config_.ratedKwp);
  return sample;
}

PlantMinute SimPlant::At(long long minute) const {
  const DaySky sky = SkyOfDay(minute / kMinutesPerDay);
  const long long ofDay = minute % kMinutesPerDay;
  return Sample(sky, ofDay, std::sin(SunAngle(sky.sunrise, sky.length, ofDay)), std::sin(CycleAngle(ofDay)));
}

std::vector<PlantMinute> SimPlant::MinutesOfDay(long long dayNumber, int count) const {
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
    minutes[m] = Sample(sky, long(m), sun.sine, cycle.sine);
  return minutes;
}

LoggerTime SimPlant::RecordingStart(const LoggerTime& now) const {
  LoggerTime start;
  start.year = std::max(2000, now.year - 2 - int(Random(0, 8) * 3));
  start.month = 1 + int(Random(0, 9) * 12);
  if (start.year >= now.year) {
    start.year = now.year;
    start.month = std::min(start.month, now.month);
  }
  return start;
}

const SimPlant::DayTotals& SimPlant::TotalsOfDay(long long dayNumber) {
  auto found = days_.find(dayNumber);
  if (found != days_.end()) return found->second;
  DayTotals totals;
  for (const PlantMinute& m : MinutesOfDay(dayNumber, int(kMinutesPerDay))) {
    totals.energyKwh += m.powerKw / 60.0;
    totals.irradiationWh += m.irradiationWm2 / 60.0;
  }
  return days_.emplace(dayNumber, totals).first->second;
}

std::uint16_t SimPlant::DayEnergyWord(long long dayNumber) { return Round16(10.0 * TotalsOfDay(dayNumber).energyKwh); }

std::uint16_t SimPlant::CounterPower(int k, const PlantMinute& sample) const {
  return Round16(10.0 * shares_[k - 1] * sample.powerKw);
}

SimPlant::TodaySoFar SimPlant::SumToday(const std::vector<PlantMinute>& minutes) const {
  // Energy of the completed minutes, maxima including the current one. The
  // maximum power is the counters' rounded sum, as the logger adds them.
  TodaySoFar today;
  for (std::size_t m = 0; m < minutes.size(); ++m) {
    int plantPower = 0;
    for (int k = 1; k <= config_.counters; ++k) plantPower += CounterPower(k, minutes[m]);
    today.maxPower = std::max(today.maxPower, plantPower);
    today.hottestC = std::max(today.hottestC, minutes[m].moduleTemperatureC);
    if (m + 1 < minutes.size()) {
      today.energyKwh += minutes[m].powerKw / 60.0;
      today.irradiationWh += minutes[m].irradiationWm2 / 60.0;
    }
  }
  for (int k = 1; k <= config_.counters; ++k) {
    today.counterEnergy[std::size_t(k - 1)] = Round16(100.0 * shares_[k - 1] * today.energyKwh);
    today.counterEnergySum += today.counterEnergy[std::size_t(k - 1)];
  }
  return today;
}

void SimPlant::FillCounters(const TodaySoFar& today, const PlantMinute& now, PlantDataImage& image) const {
  const auto& energy = today.counterEnergy;
  for (int k = 1; k <= config_.counters; ++k) {
    const BlockWord power = CounterPowerWord(k), dayEnergy = CounterDayEnergyWord(k);
    image.SetWord(power.block, power.word, CounterPower(k, now));
    image.SetWord(dayEnergy.block, dayEnergy.word, energy[std::size_t(k - 1)]);
  }
  // The logger flags a counter whose energy today strays more than a tenth
  // from counter 1's, once counter 1 has made half a kWh.
  int deviating = 0;
  for (int k = 2; k <= config_.counters && deviating == 0 && energy[0] >= 50; ++k)
    if (std::abs(int(energy[std::size_t(k - 1)]) - int(energy[0])) * 10 > energy[0]) deviating = k;
  image.SetWord(3, 75, std::uint32_t(deviating));
}

long long SimPlant::FillEnergyTables(const LoggerTime& t, const LoggerTime& start, std::uint16_t todayTenths,
                                     PlantDataImage& image) {
  using namespace SimLayout;
  // Daily energies of this year, today's so far; later days stay 0.
  const long long today = DayNumber(t.year, t.month, t.day);
  for (long long day = DayNumber(t.year, 1, 1); day < today; ++day) {
    const LoggerTime d = TimeOfMinute(day * kMinutesPerDay);
    SetLinear16(image, kDailyEnergyTable + kMonthStart[std::size_t(d.month)] + d.day - 1, DayEnergyWord(day));
  }
  SetLinear16(image, kDailyEnergyTable + kMonthStart[std::size_t(t.month)] + t.day - 1, todayTenths);

  // Months since the recording start, the current one without the running day.
  long long yearPastKwh = 0;
  for (int year = start.year; year <= t.year; ++year) {
    for (int month = (year == start.year ? start.month : 1); month <= (year == t.year ? t.month : 12); ++month) {
      const long long first = DayNumber(year, month, 1);
      const long long end = (year == t.year && month == t.month) ? today : first + DaysInMonth(year, month);
      long long tenths = 0;
      for (long long day = first; day < end; ++day) tenths += DayEnergyWord(day);
      const std::uint16_t kwh = Round16(double((tenths + 5) / 10));
      const int entry = 12 * (year - start.year) + month - 1;
      if (entry < kMonthlyEnergyEntries) SetLinear16(image, kMonthlyEnergyTable + entry, kwh);
      if (year == t.year) yearPastKwh += kwh;
    }
  }
  return yearPastKwh;
}

void SimPlant::FillCounterYears(long long yearPastKwh, const TodaySoFar& today, PlantDataImage& image) const {
  // Each counter's share of the year up to yesterday, plus its energy today.
  for (int k = 1; k <= config_.counters; ++k) {
    const std::uint32_t year = std::uint32_t(std::llround(100.0 * shares_[k - 1] * double(yearPastKwh))) +
                               today.counterEnergy[std::size_t(k - 1)];
    SetLinear16(image, SimLayout::kCounterYearEnergy + 2 * (k - 1), std::uint16_t(year >> 16));
    SetLinear16(image, SimLayout::kCounterYearEnergy + 2 * (k - 1) + 1, std::uint16_t(year));
  }
}

void SimPlant::FillDaySeries(int slot, const std::vector<PlantMinute>& minutes, PlantDataImage& image) const {
  using namespace SimLayout;
  // Ten-minute means; samples not reached yet stay 0.
  for (std::size_t i = 0; i * 10 < minutes.size(); ++i) {
    const std::size_t count = std::min<std::size_t>(10, minutes.size() - i * 10);
    double power = 0, irradiation = 0;
    for (std::size_t m = i * 10; m < i * 10 + count; ++m) {
      power += minutes[m].powerKw;
      irradiation += minutes[m].irradiationWm2;
    }
    const int sample = kSamplesPerDay * slot + int(i);
    SetLinear16(image, kDayPowerSeries + sample, Round16(10.0 * power / double(count)));
    if (config_.sensor) SetLinear16(image, kDayIrradiationSeries + sample, Round16(irradiation / double(count)));
  }
}

void SimPlant::FillMinuteRing(int minute, const std::vector<PlantMinute>& today,
                              const std::vector<PlantMinute>& yesterday, PlantDataImage& image) const {
  // Slot s holds the latest minute of 3s..3s+2 that has passed; slots after
  // the current one come from the hour before (yesterday's last hour after midnight).
  const int now = int(today.size()) - 1;
  const int currentSlot = minute / 3;
  for (int s = 0; s < SimLayout::kMinuteSlots; ++s) {
    const int ofDay = s == currentSlot ? now : now - minute + 3 * s + 2 - (s > currentSlot ? 60 : 0);
    const PlantMinute& sample =
        ofDay >= 0 ? today[std::size_t(ofDay)] : yesterday[std::size_t(ofDay + kMinutesPerDay)];
    for (int k = 1; k <= config_.counters; ++k)
      image.Area16B[std::size_t(SimLayout::kMinuteSlots * (k - 1) + s)] = CounterPower(k, sample);
  }
}

void SimPlant::Fill(long long now, PlantDataImage& image) {
  image = PlantDataImage{};
  const LoggerTime t = TimeOfMinute(now);
  const long long today = now / kMinutesPerDay;
  const std::vector<PlantMinute> todayMinutes = MinutesOfDay(today, int(now % kMinutesPerDay) + 1);
  const std::vector<PlantMinute> yesterdayMinutes = MinutesOfDay(today - 1, int(kMinutesPerDay));

  const TodaySoFar soFar = SumToday(todayMinutes);
  FillCounters(soFar, todayMinutes.back(), image);
  const LoggerTime start = RecordingStart(t);
  const long long yearPastKwh = FillEnergyTables(t, start, Round16((soFar.counterEnergySum + 5) / 10), image);
  FillCounterYears(yearPastKwh, soFar, image);

  const int ring = int(today % 3);  // the logger moves its day slot at midnight
  FillDaySeries(ring, todayMinutes, image);
  FillDaySeries((ring + 2) % 3, yesterdayMinutes, image);
  FillDaySeries((ring + 1) % 3, MinutesOfDay(today - 2, int(kMinutesPerDay)), image);
  FillMinuteRing(t.minute, todayMinutes, yesterdayMinutes, image);

  // Block 2: maximum power, date, clock, month count.
  image.SetWord(2, 12, std::uint32_t(std::min(soFar.maxPower, 65535)));
  image.SetWord(2, 13, std::uint32_t(t.day));
  image.SetWord(2, 14, std::uint32_t(t.month));
  image.SetWord(2, 15, std::uint32_t(t.year - 1900));
  image.SetWord(2, 16, std::uint32_t(t.hour));
  image.SetWord(2, 17, std::uint32_t(t.minute));
  image.SetWord(2, 24, std::uint32_t(12 * (t.year - start.year) + t.month));

  // Block 5: the last days, tariff, day-curve layout and ring, plant set-up.
  image.SetWord(5, 1, DayEnergyWord(today - 1));
  image.SetWord(5, 2, DayEnergyWord(today - 2));
  image.SetWord(5, 13, std::uint32_t(kTariffs[std::size_t(Random(0, 7) * kTariffs.size())]));
  image.SetWord(5, 20, 0);
  image.SetWord(5, 24, std::uint32_t(ring));
  image.SetWord(5, 35, std::uint32_t(start.month));
  image.SetWord(5, 36, std::uint32_t(start.year - 2000));
  image.SetWord(5, 37, std::uint32_t(config_.counters));
  image.SetWord(5, 38, Round16(config_.ratedKwp * 10.0));
  image.SetWord(5, 42, config_.sensor ? 1 : 0);

  if (config_.sensor) {
    double yearIrradiationWh = soFar.irradiationWh;
    for (long long day = DayNumber(t.year, 1, 1); day < today; ++day) yearIrradiationWh += TotalsOfDay(day).irradiationWh;
    image.SetWord(3, 81, Round16(soFar.irradiationWh));
    image.SetWord(3, 85, std::uint32_t(std::clamp(int(std::lround(soFar.hottestC)), -19, 99) + 20));
    image.SetWord(5, 45, Round16(yearIrradiationWh / 1000.0));
  }

  // Block 1: the minute's sync payload, which the monitor does not interpret.
  image.SyncBytes = {std::uint8_t(t.hour), std::uint8_t(t.minute), std::uint8_t(t.day), std::uint8_t(t.month)};
}
