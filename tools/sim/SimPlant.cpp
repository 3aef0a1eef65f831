#include "SimPlant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Calendar.h"
#include "PlantFigures.h"

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDaysPerYear = 365.2425;
constexpr long long kMarchEquinox1970 = 79;  // day number of 1970-03-21
constexpr double kSolarNoonHours = 13.0;     // the logger keeps local (summer) time
constexpr double kPerformanceRatio = 0.86;
// An east or a west array: a tenth less than a south one over the day, its
// curve leaning towards the sun's side.
constexpr double kSideGain = 0.9;
constexpr double kSideLean = 0.6;
// The logger's 16-bit words hold an inverter's day energy up to 655 kWh.
constexpr double kLargestInverterKwp = 75.0;
constexpr std::array<int, 5> kTariffs{8, 13, 29, 39, 43};  // euro cents per kWh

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

using namespace PlantLayout;

void SetLinear16(PlantDataImage& image, long index, std::uint16_t value) { image.Area16[std::size_t(index)] = value; }
void Set(PlantDataImage& image, WordAt at, std::uint32_t value) { image.SetWord(at.block, at.word, value); }
}  // namespace

namespace {
// Scales `shares` to add up to 1 with none above `cap` (cap x size >= 1):
// shares held at the cap hand what they lose to the others.
void NormaliseShares(std::vector<double>& shares, double cap) {
  std::vector<bool> capped(shares.size(), false);
  for (std::size_t round = 0; round <= shares.size(); ++round) {
    double free = 0, left = 1.0;
    for (std::size_t i = 0; i < shares.size(); ++i) {
      if (capped[i]) left -= cap;
      else free += shares[i];
    }
    bool changed = false;
    for (std::size_t i = 0; i < shares.size(); ++i) {
      if (capped[i]) continue;
      shares[i] *= left / free;
      if (shares[i] > cap) capped[i] = changed = true;
    }
    if (!changed) break;
  }
  for (std::size_t i = 0; i < shares.size(); ++i)
    if (capped[i]) shares[i] = cap;
}
}  // namespace

SimPlant::SimPlant(const PlantConfig& config) : config_(config) {
  config_.counters = std::clamp(config_.counters, 1, kMaxCounters);
  const int n = config_.counters;
  if (n >= 2 && Random(0, 5) < 1.0 / 3.0) weakCounter_ = 2 + std::min(n - 2, int(Random(0, 6) * (n - 1)));
  // Inverters of different sizes, up to about twice as large as others; about
  // half of them face south, the others east or west.
  std::vector<double> shares(std::size_t(n), 0.0);
  for (int k = 1; k <= n; ++k) shares[std::size_t(k - 1)] = 0.65 + 0.7 * Random(k, 4);
  NormaliseShares(shares, std::max(1.0 / n, kLargestInverterKwp / config_.ratedKwp));
  for (int k = 1; k <= n; ++k) {
    Inverter& inverter = inverters_[std::size_t(k - 1)];
    inverter.share = shares[std::size_t(k - 1)];
    const double facing = Random(k, 10);
    inverter.facing = facing < 0.5 ? Facing::South : facing < 0.75 ? Facing::East : Facing::West;
    if (k == weakCounter_) inverter.health = 0.8;
    if (std::find(config_.inverterFaults.begin(), config_.inverterFaults.end(), k) != config_.inverterFaults.end())
      inverter.health = 0;
    facingShares_[std::size_t(inverter.facing)] += inverter.share * inverter.health;
  }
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
  const double years = std::max(0.0, double(dayNumber - config_.degradationFromDay) / kDaysPerYear);
  const double output = std::max(0.0, 1.0 - config_.degradationPct / 100.0 * years);
  DaySky sky{kSolarNoonHours - length / 2, length, 620.0 + 330.0 * season, 10.0 + 10.0 * warmth, output, {}};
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

PlantMinute SimPlant::Sample(const DaySky& sky, long long ofDay, double sunSine, double sunCosine,
                             double cycleSine) const {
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
  const double south = sample.irradiationWm2 / 1000.0 * kPerformanceRatio * (1.0 - 0.004 * heat);
  // The sun's cosine is +1 at sunrise and -1 at sunset; no inverter gives
  // more than its size.
  sample.yieldPerKwp[std::size_t(Facing::East)] = std::min(1.0, south * kSideGain * (1 + kSideLean * sunCosine));
  sample.yieldPerKwp[std::size_t(Facing::South)] = std::min(1.0, south);
  sample.yieldPerKwp[std::size_t(Facing::West)] = std::min(1.0, south * kSideGain * (1 - kSideLean * sunCosine));
  for (int f = 0; f < kFacings; ++f) {
    sample.yieldPerKwp[std::size_t(f)] *= sky.output;
    sample.powerKw += config_.ratedKwp * facingShares_[std::size_t(f)] * sample.yieldPerKwp[std::size_t(f)];
  }
  return sample;
}

PlantMinute SimPlant::At(long long minute) const {
  const DaySky sky = SkyOfDay(minute / kMinutesPerDay);
  const long long ofDay = minute % kMinutesPerDay;
  const double sun = SunAngle(sky.sunrise, sky.length, ofDay);
  return Sample(sky, ofDay, std::sin(sun), std::cos(sun), std::sin(CycleAngle(ofDay)));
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
    minutes[m] = Sample(sky, long(m), sun.sine, sun.cosine, cycle.sine);
  return minutes;
}

// The monthly table's year slot of the recording start: the yearly chart
// labels its first bar, year slot 2, with the recording start year.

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
    for (int f = 0; f < kFacings; ++f) totals.kwhPerKwp[std::size_t(f)] += m.yieldPerKwp[std::size_t(f)] / 60.0;
  }
  return days_.emplace(dayNumber, totals).first->second;
}

std::uint16_t SimPlant::DayEnergyWord(long long dayNumber) { return Round16(10.0 * TotalsOfDay(dayNumber).energyKwh); }

double SimPlant::InverterKw(int k, const PlantMinute& sample) const {
  const Inverter& inverter = inverters_[std::size_t(k - 1)];
  return config_.ratedKwp * inverter.share * inverter.health * sample.yieldPerKwp[std::size_t(inverter.facing)];
}

std::uint16_t SimPlant::CounterPower(int k, const PlantMinute& sample) const {
  return Round16(10.0 * InverterKw(k, sample));
}

double SimPlant::InverterKwh(int k, const std::array<double, kFacings>& kwhPerKwp, bool healthy) const {
  const Inverter& inverter = inverters_[std::size_t(k - 1)];
  return config_.ratedKwp * inverter.share * (healthy ? 1.0 : inverter.health) *
         kwhPerKwp[std::size_t(inverter.facing)];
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
      for (int f = 0; f < kFacings; ++f) today.kwhPerKwp[std::size_t(f)] += minutes[m].yieldPerKwp[std::size_t(f)] / 60.0;
      today.irradiationWh += minutes[m].irradiationWm2 / 60.0;
    }
  }
  for (int k = 1; k <= config_.counters; ++k) {
    today.counterEnergy[std::size_t(k - 1)] = Round16(100.0 * InverterKwh(k, today.kwhPerKwp));
    today.counterEnergySum += today.counterEnergy[std::size_t(k - 1)];
  }
  return today;
}

std::vector<SimMinuteWords> SimPlant::DayCourse(long long dayNumber) const {
  const std::vector<PlantMinute> minutes = MinutesOfDay(dayNumber, int(kMinutesPerDay));
  std::vector<SimMinuteWords> course(minutes.size());
  // Today's energy at a minute counts the minutes completed before it, as SumToday does.
  std::array<double, kFacings> done{};
  for (std::size_t m = 0; m < minutes.size(); ++m) {
    SimMinuteWords& words = course[m];
    for (int k = 1; k <= config_.counters; ++k) {
      words.counterPower[std::size_t(k - 1)] = CounterPower(k, minutes[m]);
      words.todayEnergy += Round16(100.0 * InverterKwh(k, done));
    }
    for (int f = 0; f < kFacings; ++f) done[std::size_t(f)] += minutes[m].yieldPerKwp[std::size_t(f)] / 60.0;
  }
  return course;
}

void SimPlant::FillCounters(const TodaySoFar& today, const PlantMinute& now, PlantDataImage& image) const {
  const auto& energy = today.counterEnergy;
  for (int k = 1; k <= config_.counters; ++k) {
    image.Area32[std::size_t(CounterPowerSlot(k))] = CounterPower(k, now);
    image.Area32[std::size_t(CounterDayEnergySlot(k))] = energy[std::size_t(k - 1)];
  }
  Set(image, kDeviatingCounter, std::uint32_t(DeviatingCounter(today)));
}

int SimPlant::DeviatingCounter(const TodaySoFar& today) const {
  // The logger knows each counter's size and facing, so it compares yields,
  // once counter 1 has made half a kWh: counter k should make what counter 1
  // made times k's healthy energy over counter 1's.
  const auto& energy = today.counterEnergy;
  if (energy[0] < 50) return 0;
  const double first = InverterKwh(1, today.kwhPerKwp, true);
  for (int k = 2; k <= config_.counters; ++k) {
    const double expected = double(energy[0]) * InverterKwh(k, today.kwhPerKwp, true) / first;
    if (std::abs(double(energy[std::size_t(k - 1)]) - expected) * 10 > expected) return k;
  }
  return 0;
}

long long SimPlant::FillEnergyTables(const LoggerTime& t, const LoggerTime& start, std::uint16_t todayTenths,
                                     PlantDataImage& image) {
  // Daily energies of this year, today's so far; later days stay 0.
  const long long today = DayNumber(t.year, t.month, t.day);
  for (long long day = DayNumber(t.year, 1, 1); day < today; ++day) {
    const LoggerTime d = TimeOfMinute(day * kMinutesPerDay);
    SetLinear16(image, kDailyEnergyTable + DailyEntryOf(d.month, d.day), DayEnergyWord(day));
  }
  SetLinear16(image, kDailyEnergyTable + DailyEntryOf(t.month, t.day), todayTenths);

  // Months since the recording start, the current one without the running day.
  long long yearPastKwh = 0;
  for (int year = start.year; year <= t.year; ++year) {
    for (int month = (year == start.year ? start.month : 1); month <= (year == t.year ? t.month : 12); ++month) {
      const long long first = DayNumber(year, month, 1);
      const long long end = (year == t.year && month == t.month) ? today : first + DaysInMonth(year, month);
      long long tenths = 0;
      for (long long day = first; day < end; ++day) tenths += DayEnergyWord(day);
      const std::uint16_t kwh = Round16(double((tenths + 5) / 10));
      const int entry = 12 * (year - start.year + kRecordingStartYearSlot) + month - 1;
      if (entry < kMonthlyEntries) SetLinear16(image, kMonthlyEnergyTable + entry, kwh);
      if (year == t.year) yearPastKwh += kwh;
    }
  }
  return yearPastKwh;
}

void SimPlant::FillCounterYears(long long yearPastKwh, const std::array<double, kFacings>& yearPastKwhPerKwp,
                                const TodaySoFar& today, PlantDataImage& image) const {
  // The monthly table's kWh of the year up to yesterday, split by what each
  // counter made of it, plus its energy today.
  double made = 0;
  for (int k = 1; k <= config_.counters; ++k) made += InverterKwh(k, yearPastKwhPerKwp);
  for (int k = 1; k <= config_.counters; ++k) {
    const double share = made > 0 ? InverterKwh(k, yearPastKwhPerKwp) / made : 0.0;
    const std::uint32_t year = std::uint32_t(std::llround(100.0 * share * double(yearPastKwh))) +
                               today.counterEnergy[std::size_t(k - 1)];
    SetLinear16(image, CounterYearEnergyHigh(k), std::uint16_t(year >> 16));
    SetLinear16(image, CounterYearEnergyHigh(k) + 1, std::uint16_t(year));
  }
}

void SimPlant::FillDaySeries(int slot, const std::vector<PlantMinute>& minutes, PlantDataImage& image) const {
  // Ten-minute means; samples not reached yet stay 0.
  for (std::size_t i = 0; i * 10 < minutes.size(); ++i) {
    const std::size_t count = std::min<std::size_t>(10, minutes.size() - i * 10);
    double power = 0, irradiation = 0;
    for (std::size_t m = i * 10; m < i * 10 + count; ++m) {
      power += minutes[m].powerKw;
      irradiation += minutes[m].irradiationWm2;
    }
    SetLinear16(image, DayPowerIndex(slot, int(i)), Round16(10.0 * power / double(count)));
    if (config_.sensor) SetLinear16(image, DayIrradiationIndex(slot, int(i)), Round16(irradiation / double(count)));
  }
}

void SimPlant::FillMinuteRing(int minute, const std::vector<PlantMinute>& today,
                              const std::vector<PlantMinute>& yesterday, PlantDataImage& image) const {
  // Slot s holds the latest minute of 3s..3s+2 that has passed; slots after
  // the current one come from the hour before (yesterday's last hour after midnight).
  const int now = int(today.size()) - 1;
  const int currentSlot = minute / 3;
  for (int s = 0; s < kMinuteSlots; ++s) {
    const int ofDay = s == currentSlot ? now : now - minute + 3 * s + 2 - (s > currentSlot ? 60 : 0);
    const PlantMinute& sample =
        ofDay >= 0 ? today[std::size_t(ofDay)] : yesterday[std::size_t(ofDay + kMinutesPerDay)];
    for (int k = 1; k <= config_.counters; ++k)
      image.Area16B[std::size_t(CounterMinuteIndex(k, s))] = CounterPower(k, sample);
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
  std::array<double, kFacings> yearPastKwhPerKwp{};
  double yearIrradiationWh = soFar.irradiationWh;
  for (long long day = DayNumber(t.year, 1, 1); day < today; ++day) {
    const DayTotals& totals = TotalsOfDay(day);
    yearIrradiationWh += totals.irradiationWh;
    for (int f = 0; f < kFacings; ++f) yearPastKwhPerKwp[std::size_t(f)] += totals.kwhPerKwp[std::size_t(f)];
  }
  FillCounterYears(yearPastKwh, yearPastKwhPerKwp, soFar, image);

  const int ring = int(today % 3);  // the logger moves its day slot at midnight
  FillDaySeries(ring, todayMinutes, image);
  FillDaySeries(DaySlotBefore(ring, 1), yesterdayMinutes, image);
  FillDaySeries(DaySlotBefore(ring, 2), MinutesOfDay(today - 2, int(kMinutesPerDay)), image);
  FillMinuteRing(t.minute, todayMinutes, yesterdayMinutes, image);

  // Block 2: maximum power, date, clock, month count.
  Set(image, kMaxPowerToday, std::uint32_t(std::min(soFar.maxPower, 65535)));
  Set(image, kLoggerDay, std::uint32_t(t.day));
  Set(image, kLoggerMonth, std::uint32_t(t.month));
  Set(image, kLoggerYear, std::uint32_t(t.year - 1900));
  Set(image, kLoggerHour, std::uint32_t(t.hour));
  Set(image, kLoggerMinute, std::uint32_t(t.minute));
  Set(image, kMonthCount, std::uint32_t(12 * (t.year - start.year + kRecordingStartYearSlot) + t.month));

  // Block 5: the last days, tariff, day-curve layout and ring, plant set-up.
  Set(image, kYesterdayEnergy, DayEnergyWord(today - 1));
  Set(image, kDayBeforeEnergy, DayEnergyWord(today - 2));
  Set(image, kTariff, std::uint32_t(kTariffs[std::size_t(Random(0, 7) * kTariffs.size())]));
  Set(image, kWholeDayFlag, 0);
  Set(image, kDayRingPosition, std::uint32_t(ring));
  Set(image, kRecordingStartMonth, std::uint32_t(start.month));
  Set(image, kRecordingStartYear, std::uint32_t(start.year - 2000));
  Set(image, kCounterCount, std::uint32_t(config_.counters));
  Set(image, kRatedPower, Round16(config_.ratedKwp * 10.0));
  Set(image, kSensorFlag, config_.sensor ? 1 : 0);

  if (config_.sensor) {
    Set(image, kTodayIrradiation, Round16(soFar.irradiationWh));
    Set(image, kModuleTemperature, std::uint32_t(std::clamp(int(std::lround(soFar.hottestC)), -19, 99) + 20));
    Set(image, kYearIrradiation, Round16(yearIrradiationWh / 1000.0));
  }

  // Block 1: the minute's sync payload, which the monitor does not interpret.
  image.SyncBytes = {std::uint8_t(t.hour), std::uint8_t(t.minute), std::uint8_t(t.day), std::uint8_t(t.month)};
}
