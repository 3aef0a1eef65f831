/*
 * Computes a data logger's whole memory for one minute from simulated weather and inverter power.
 * Fill drives it: it simulates today up to and including the current minute, sums that into
 * TodaySoFar, and passes the sums to the helpers that write the counters, energy tables, day
 * series and minute ring. FillEnergyTables has to run before FillCounterYears, which splits the
 * kWh it returns among the counters. Totals of finished days are kept in days_ on first use, so
 * later calls reuse them. DayCourse works without an image but must round as SumToday does, or the
 * two disagree.
 */
#include "SimPlant.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Calendar.h"
#include "PlantFigures.h"

namespace {
constexpr std::array<int, 5> kTariffs{8, 13, 29, 39, 43};  // euro cents per kWh

using namespace PlantLayout;

void SetLinear16(PlantDataImage& image, long index, std::uint16_t value) { image.Area16[std::size_t(index)] = value; }
void Set(PlantDataImage& image, WordAt at, std::uint32_t value) { image.SetWord(at.block, at.word, value); }
}  // namespace

SimPlant::SimPlant(const PlantConfig& config) : config_(config), weather_(config), inverters_(config) {
  // The inverters decide how many counters there are, so the loops over config_.counters follow
  // their count rather than the number asked for.
  config_.counters = inverters_.Count();
}

// The weather sample is completed with the inverters' power, the same step MinutesOfDay takes for
// each minute; change both together.
PlantMinute SimPlant::At(long long minute) const {
  PlantMinute sample = weather_.At(minute);
  sample.powerKw = inverters_.PlantKw(sample);
  return sample;
}

std::vector<PlantMinute> SimPlant::MinutesOfDay(long long dayNumber, int count) const {
  std::vector<PlantMinute> minutes = weather_.MinutesOfDay(dayNumber, count);
  for (PlantMinute& m : minutes) m.powerKw = inverters_.PlantKw(m);
  return minutes;
}

// The seed fixes the month and how far back the year lies: in 2024 a draw of 0.5 gives 2024 - 2 -
// 1 = 2021, and 0.5 for the month gives 1 + 6 = July.
LoggerTime SimPlant::RecordingStart(const LoggerTime& now) const {
  LoggerTime start;
  start.year = std::max(2000, now.year - 2 - int(SimRandom(config_.seed, 0, 8) * 3));
  start.month = 1 + int(SimRandom(config_.seed, 0, 9) * 12);
  // The floor of 2000 reaches the current year only when the clock stands in 2000 or earlier; the
  // start is then held at or before the current month.
  if (start.year >= now.year) {
    start.year = now.year;
    start.month = std::min(start.month, now.month);
  }
  return start;
}

// Simulates all 1440 minutes, so it suits finished days only: asked for today it would count hours
// still to come. The returned reference stays valid while other days are added, because a std::map
// does not move its elements.
const SimPlant::DayTotals& SimPlant::TotalsOfDay(long long dayNumber) {
  auto found = days_.find(dayNumber);
  if (found != days_.end()) return found->second;
  DayTotals totals;
  for (const PlantMinute& m : MinutesOfDay(dayNumber, int(kMinutesPerDay))) {
    // A minute at P kW yields P / 60 kWh, so 30 kW adds 0.5 kWh.
    totals.energyKwh += m.powerKw / 60.0;
    totals.irradiationWh += m.irradiationWm2 / 60.0;
    for (int f = 0; f < kFacings; ++f) totals.kwhPerKwp[std::size_t(f)] += m.yieldPerKwp[std::size_t(f)] / 60.0;
  }
  return days_.emplace(dayNumber, totals).first->second;
}

std::uint16_t SimPlant::DayEnergyWord(long long dayNumber) { return Round16(10.0 * TotalsOfDay(dayNumber).energyKwh); }

SimPlant::TodaySoFar SimPlant::SumToday(const std::vector<PlantMinute>& minutes) const {
  // Energy of the completed minutes, maxima including the current one. The
  // maximum power is the counters' rounded sum, as the logger adds them.
  TodaySoFar today;
  for (std::size_t m = 0; m < minutes.size(); ++m) {
    int plantPower = 0;
    for (int k = 1; k <= config_.counters; ++k) plantPower += inverters_.CounterPower(k, minutes[m]);
    today.maxPower = std::max(today.maxPower, plantPower);
    today.hottestC = std::max(today.hottestC, minutes[m].moduleTemperatureC);
    // The last entry is the running minute: it counts for the maxima above but not yet for energy.
    // Just after midnight there is one entry and all energies are 0.
    if (m + 1 < minutes.size()) {
      for (int f = 0; f < kFacings; ++f) today.kwhPerKwp[std::size_t(f)] += minutes[m].yieldPerKwp[std::size_t(f)] / 60.0;
      today.irradiationWh += minutes[m].irradiationWm2 / 60.0;
    }
  }
  for (int k = 1; k <= config_.counters; ++k) {
    today.counterEnergy[std::size_t(k - 1)] = Round16(100.0 * inverters_.InverterKwh(k, today.kwhPerKwp));
    // Summing the rounded words, not the exact energies, keeps the plant's total equal to what a
    // reader gets by adding the counters.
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
      words.counterPower[std::size_t(k - 1)] = inverters_.CounterPower(k, minutes[m]);
      // Read before this minute's yield is added to `done` below; swapping the two steps would put
      // the energy one minute ahead of Fill's.
      words.todayEnergy += Round16(100.0 * inverters_.InverterKwh(k, done));
    }
    for (int f = 0; f < kFacings; ++f) done[std::size_t(f)] += minutes[m].yieldPerKwp[std::size_t(f)] / 60.0;
  }
  return course;
}

void SimPlant::FillCounters(const TodaySoFar& today, const PlantMinute& now, PlantDataImage& image) const {
  const auto& energy = today.counterEnergy;
  for (int k = 1; k <= config_.counters; ++k) {
    image.Area32[std::size_t(CounterPowerSlot(k))] = inverters_.CounterPower(k, now);
    image.Area32[std::size_t(CounterDayEnergySlot(k))] = energy[std::size_t(k - 1)];
  }
  Set(image, kDeviatingCounter, std::uint32_t(inverters_.DeviatingCounter(today.counterEnergy, today.kwhPerKwp)));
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
      // The running month stops before today; on the 1st its range is empty and its entry is 0.
      const long long end = (year == t.year && month == t.month) ? today : first + DaysInMonth(year, month);
      long long tenths = 0;
      for (long long day = first; day < end; ++day) tenths += DayEnergyWord(day);
      // Tenths are rounded half up to whole kWh: 1234 becomes 123 and 1235 becomes 124.
      const std::uint16_t kwh = Round16(double((tenths + 5) / 10));
      const int entry = 12 * (year - start.year + kRecordingStartYearSlot) + month - 1;
      // A month beyond the table's end is not stored, yet it still counts towards the year's sum
      // below.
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
  for (int k = 1; k <= config_.counters; ++k) made += inverters_.InverterKwh(k, yearPastKwhPerKwp);
  for (int k = 1; k <= config_.counters; ++k) {
    // On 1 January, or when no counter has produced anything, `made` is 0 and the share must not
    // be divided by it.
    const double share = made > 0 ? inverters_.InverterKwh(k, yearPastKwhPerKwp) / made : 0.0;
    // In 0.01 kWh, which soon outgrows 16 bits and is split into two words: a share of 0.25 of
    // 4000 kWh plus 15 kWh today is 101500, stored as high 1 and low 35964.
    const std::uint32_t year = std::uint32_t(std::llround(100.0 * share * double(yearPastKwh))) +
                               today.counterEnergy[std::size_t(k - 1)];
    SetLinear16(image, CounterYearEnergyHigh(k), std::uint16_t(year >> 16));
    SetLinear16(image, CounterYearEnergyHigh(k) + 1, std::uint16_t(year));
  }
}

void SimPlant::FillDaySeries(int slot, const std::vector<PlantMinute>& minutes, PlantDataImage& image) const {
  // Ten-minute means; samples not reached yet stay 0.
  for (std::size_t i = 0; i * 10 < minutes.size(); ++i) {
    // The running interval is averaged over the minutes it has: at 14:37 there are 878 minutes, so
    // sample 87 divides by 8, not 10.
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

// `minute` is the minute of the hour and must belong to the last entry of `today`, since now -
// minute is taken as the start of the hour.
void SimPlant::FillMinuteRing(int minute, const std::vector<PlantMinute>& today,
                              const std::vector<PlantMinute>& yesterday, PlantDataImage& image) const {
  // Slot s holds the latest minute of 3s..3s+2 that has passed; slots after
  // the current one come from the hour before (yesterday's last hour after midnight).
  const int now = int(today.size()) - 1;
  const int currentSlot = minute / 3;
  for (int s = 0; s < kMinuteSlots; ++s) {
    // At 14:37 the current slot is 12 and takes 14:37 itself; slot 11 takes 14:35, and slot 13
    // goes back an hour to 13:41. At 00:10 slot 4 comes to -46, which is yesterday's minute 1394,
    // 23:14.
    const int ofDay = s == currentSlot ? now : now - minute + 3 * s + 2 - (s > currentSlot ? 60 : 0);
    const PlantMinute& sample =
        ofDay >= 0 ? today[std::size_t(ofDay)] : yesterday[std::size_t(ofDay + kMinutesPerDay)];
    for (int k = 1; k <= config_.counters; ++k)
      image.Area16B[std::size_t(CounterMinuteIndex(k, s))] = inverters_.CounterPower(k, sample);
  }
}

void SimPlant::Fill(long long now, PlantDataImage& image) {
  // Starting from an empty image clears what an earlier minute left, such as day samples that are
  // not reached yet.
  image = PlantDataImage{};
  const LoggerTime t = TimeOfMinute(now);
  const long long today = now / kMinutesPerDay;
  const std::vector<PlantMinute> todayMinutes = MinutesOfDay(today, int(now % kMinutesPerDay) + 1);
  const std::vector<PlantMinute> yesterdayMinutes = MinutesOfDay(today - 1, int(kMinutesPerDay));

  const TodaySoFar soFar = SumToday(todayMinutes);
  FillCounters(soFar, todayMinutes.back(), image);
  const LoggerTime start = RecordingStart(t);
  // Today's energy goes from 0.01 to 0.1 kWh, rounded half up: 12345 becomes 1235.
  const long long yearPastKwh = FillEnergyTables(t, start, Round16((soFar.counterEnergySum + 5) / 10), image);
  std::array<double, kFacings> yearPastKwhPerKwp{};
  double yearIrradiationWh = soFar.irradiationWh;
  // These unrounded yields per facing only set the counters' shares; the amount shared out is the
  // rounded yearPastKwh.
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
  // The clock's year counts from 1900 but the recording start's year below from 2000: 2024 is 124
  // here and would be 24 there.
  Set(image, kLoggerYear, std::uint32_t(t.year - 1900));
  Set(image, kLoggerHour, std::uint32_t(t.hour));
  Set(image, kLoggerMinute, std::uint32_t(t.minute));
  // One more than the current month's index in FillEnergyTables, so that month is the last one
  // counted.
  Set(image, kMonthCount, std::uint32_t(12 * (t.year - start.year + kRecordingStartYearSlot) + t.month));

  // Block 5: the last days, tariff, day-curve layout and ring, plant set-up.
  Set(image, kYesterdayEnergy, DayEnergyWord(today - 1));
  Set(image, kDayBeforeEnergy, DayEnergyWord(today - 2));
  // The tariff depends on the seed alone and stays the same for every minute; a draw of 0.5 picks
  // index 2, 29 cents.
  Set(image, kTariff, std::uint32_t(kTariffs[std::size_t(SimRandom(config_.seed, 0, 7) * kTariffs.size())]));
  Set(image, kWholeDayFlag, 0);
  Set(image, kDayRingPosition, std::uint32_t(ring));
  Set(image, kRecordingStartMonth, std::uint32_t(start.month));
  Set(image, kRecordingStartYear, std::uint32_t(start.year - 2000));
  Set(image, kCounterCount, std::uint32_t(config_.counters));
  Set(image, kRatedPower, Round16(config_.ratedKwp * 10.0));
  Set(image, kSensorFlag, config_.sensor ? 1 : 0);

  if (config_.sensor) {
    Set(image, kTodayIrradiation, Round16(soFar.irradiationWh));
    // The offset of 20 keeps the word positive: the clamp limits it to 1..119, and 25.4 degrees is
    // stored as 45.
    Set(image, kModuleTemperature, std::uint32_t(std::clamp(int(std::lround(soFar.hottestC)), -19, 99) + 20));
    Set(image, kYearIrradiation, Round16(yearIrradiationWh / 1000.0));
  }

  // Block 1: the minute's sync payload, which the monitor does not interpret.
  image.SyncBytes = {std::uint8_t(t.hour), std::uint8_t(t.minute), std::uint8_t(t.day), std::uint8_t(t.month)};
}
