// The simulated logger without sockets: its plant agrees with itself as the
// views read it, its replies decode back into the same words, and its faults
// and block-1 rule do what their names say.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ChartPage.h"
#include "LinkFrames.h"
#include "PlantData.h"
#include "PlantTables.h"
#include "SimLogger.h"
#include "SimOptions.h"
#include "SimPlant.h"
#include "Snapshot.h"
#include "TestSupport.h"

namespace {
// The options, or none with the reason in `error`.
std::optional<SimOptions> ParseSim(const std::vector<std::string>& args, std::string& error) {
  const ParsedOptions<SimOptions> parsed = ParseSimOptions(args);
  // The text is copied whatever the outcome, so a good parse also replaces what an earlier failure
  // left in `error`. Only ParseOutcome::Error withholds the options.
  error = parsed.text.toStdString();
  if (parsed.outcome == ParseOutcome::Error) return std::nullopt;
  return parsed.options;
}


// One parameter of the consistency tests. The name serves as the key of FillPlantData's cache and
// as the suffix of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct PlantCase {
  const char* name;
  PlantConfig config;
  LoggerTime time;
};

// The config braces give counters, rated kWp, sensor, seed and, where present, the faulted
// inverters. The times sit on the edges of the tables: a leap day, the first of March in a common
// year, and the first and last minute of a year.
const PlantCase kPlantCases[] = {
    {"SummerNoon", {12, 10.0, true, 1}, {2024, 6, 21, 13, 0}},
    {"LeapDayMorning", {5, 4.5, true, 2}, {2024, 2, 29, 9, 41}},
    {"FortyEightCountersAfterFebruaryOfCommonYear", {48, 120.0, true, 7}, {2023, 3, 1, 10, 30}},
    {"NewYearMidnightWithoutSensor", {1, 5.0, false, 3}, {2024, 1, 1, 0, 0}},
    {"LastMinuteOfYear", {25, 30.0, true, 5}, {2024, 12, 31, 23, 59}},
    {"AutumnAfternoonWeakCounter", {12, 10.0, true, 3}, {2023, 9, 14, 15, 7}},
    {"SummerMorningTwoFaulted", {12, 10.0, true, 1, {3, 7}}, {2024, 6, 21, 9, 40}},
    {"FirstCounterFaulted", {4, 8.0, true, 4, {1}}, {2024, 5, 2, 14, 20}},
};

// k counts from 1, as do the entries of inverterFaults.
bool Faulted(const PlantConfig& config, int k) {
  return std::find(config.inverterFaults.begin(), config.inverterFaults.end(), k) != config.inverterFaults.end();
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the bytes of the struct.
void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

// The sim's image of the case, in the global PlantData so the views' readers
// apply; returns the plant's weak counter. Each case is computed once.
int FillPlantData(const PlantCase& c) {
  // Keyed by name alone: a second case under the same name would silently get the first one's
  // image.
  static std::map<std::string, std::pair<PlantDataImage, int>> filled;
  auto found = filled.find(c.name);
  if (found == filled.end()) {
    SimPlant plant(c.config);
    PlantDataImage image;
    plant.Fill(MinuteNumber(c.time), image);
    found = filled.emplace(c.name, std::pair{image, plant.WeakCounter()}).first;
  }
  // Copied on each call, cached or not, so a test starts from its own case and not from what an
  // earlier test left in the global.
  PlantData = found->second.first;
  return found->second.second;
}

// Sums the half-open range [firstEntry, endEntry) in the table's 0.1 kWh units. An empty range
// gives 0, which the month check relies on when today is the first of a month.
long DaySum(int firstEntry, int endEntry) {
  long sum = 0;
  for (int i = firstEntry; i < endEntry; ++i) sum += long(DailyEnergyEntry(i));
  return sum;
}

// Each TEST_P below runs once per entry of kPlantCases and has to call FillPlantData before it
// reads any view function, because those read the global PlantData.
class SimPlantConsistency : public PlantTest, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(SimPlantConsistency, DateClockAndSetUpWords) {
  const PlantCase& c = GetParam();
  FillPlantData(c);
  EXPECT_EQ(LoggerDay(), unsigned(c.time.day));
  EXPECT_EQ(LoggerMonth(), unsigned(c.time.month));
  // The year word counts from 1900, so 2024 is stored as 124. The recording start year further
  // down counts from 2000 instead.
  EXPECT_EQ(LoggerYearWord(), unsigned(c.time.year - 1900));
  EXPECT_EQ(LoggerHour(), unsigned(c.time.hour));
  EXPECT_EQ(LoggerMinute(), unsigned(c.time.minute));
  EXPECT_EQ(ConfiguredCounters(), c.config.counters);
  // Rated power is held in 0.1 kW and rounded by adding a half before the cast: 4.5 kWp gives
  // 45.5, stored as 45.
  EXPECT_EQ(PlantData.Word(5, 38), unsigned(c.config.ratedKwp * 10 + 0.5));
  EXPECT_EQ(PlantData.Word(5, 42), c.config.sensor ? 1u : 0u);
  EXPECT_EQ(PlantData.Word(5, 20), 0u);
  // The day number modulo 3 picks today's slot in the three-day series, so consecutive days take
  // consecutive slots and each new day reuses the slot of three days before.
  EXPECT_EQ(PlantData.Word(5, 24), unsigned(DayNumber(c.time.year, c.time.month, c.time.day) % 3));
  EXPECT_GT(PlantData.Word(5, 13), 0u);

  // Month count against the recording start a few years back; nothing before it.
  const int startMonth = int(PlantData.Word(5, 35)), startYear = 2000 + int(PlantData.Word(5, 36));
  EXPECT_GE(c.time.year - startYear, 2);
  EXPECT_LE(c.time.year - startYear, 4);
  // The entry numbers below are derived from the start month, so a zero here would make those
  // checks meaningless.
  ASSERT_GE(startMonth, 1);
  // Year slot 2 is the recording start year, as the yearly chart labels it.
  EXPECT_EQ(MonthCount(), unsigned(12 * (c.time.year - startYear + 2) + c.time.month));
  // January of the start year is entry 24, so the start month is entry 24 + startMonth - 1. With a
  // start in April, entries 0 to 26 must be empty.
  for (int e = 0; e < 24 + startMonth - 1; ++e) EXPECT_EQ(MonthlyEnergyEntry(e), 0u) << "entry " << e;
  // Six months after the start month. The start lies at least two calendar years back, so this
  // month has already ended.
  EXPECT_GT(MonthlyEnergyEntry(24 + startMonth + 5), 0u);
}

TEST_P(SimPlantConsistency, DailyEnergiesAddUpToTheMonths) {
  const PlantCase& c = GetParam();
  FillPlantData(c);
  // Entries count from 0 and kMonthStart is indexed by the month's number from 1, hence the - 1:
  // the first of a month is the month's start entry itself.
  const int today = PlantLayout::kMonthStart[std::size_t(c.time.month)] + c.time.day - 1;
  const long yearSlot = long(MonthCount()) - c.time.month;  // entry of this year's January
  for (int m = 1; m <= c.time.month; ++m) {
    SCOPED_TRACE(m);
    const int first = PlantLayout::kMonthStart[std::size_t(m)];
    // The running month is summed up to yesterday, because its monthly entry does not yet contain
    // today. On the first of the month the range is empty and the entry has to be 0. December is
    // reached only as the running month, so kMonthStart is not read past the month after November.
    const int end = m == c.time.month ? today : PlantLayout::kMonthStart[std::size_t(m + 1)];
    // Days are in 0.1 kWh and months in whole kWh, hence the factor 10. The allowance of 5 is the
    // half kWh lost when a month is rounded.
    EXPECT_NEAR(double(DaySum(first, end)), 10.0 * MonthlyEnergyEntry(yearSlot + m - 1), 5.0);
  }
  // Today's entry is today's energy so far; days after today are empty.
  EXPECT_NEAR(double(DailyEnergyEntry(today)) * 10, double(TodayEnergy()), 5.0);
  EXPECT_EQ(DaySum(today + 1, PlantLayout::kDailyEntries), 0);
  // Entry 59 (31 + 28, counted from 0) is 29 February. The table keeps that place in every year,
  // so a common year must leave it empty rather than move March forward.
  if (!IsLeapYear(c.time.year)) {
    EXPECT_EQ(DailyEnergyEntry(59), 0u);
  }
  // Yesterday and the day before, where they lie in this year's table.
  const long long todayNumber = DayNumber(c.time.year, c.time.month, c.time.day);
  // Going through day numbers crosses month ends correctly: on 1 March 2023 yesterday is 28
  // February, entry 58, and the empty entry 59 is skipped.
  for (int back : {1, 2}) {
    const LoggerTime d = TimeOfMinute((todayNumber - back) * kMinutesPerDay);
    // On 1 January both days belong to last year, whose days this table no longer holds, so the
    // New Year case checks nothing here.
    if (d.year != c.time.year) continue;
    EXPECT_EQ(PlantData.Word(5, back), DailyEnergyEntry(PlantLayout::kMonthStart[std::size_t(d.month)] + d.day - 1)) << back;
  }
}

TEST_P(SimPlantConsistency, CountersAddUpToThePlant) {
  const PlantCase& c = GetParam();
  const int weak = FillPlantData(c);
  long yearKwh = 0;
  // These months stop at yesterday, so today's energy is added separately in the comparison. That
  // comparison is in 0.01 kWh: for 12 counters the allowance is 6.5, or 0.065 kWh, far finer than
  // the whole kWh of the monthly entries.
  for (long e = long(MonthCount()) - c.time.month; e < long(MonthCount()); ++e) yearKwh += long(MonthlyEnergyEntry(e));
  // CounterYearEnergy is read both in the sum and in the loop over the counters, so it has to be
  // rebuilt after the case's image has been loaded.
  BuildCounterYearEnergy();
  double counterYear = 0;
  for (std::uint32_t e : CounterYearEnergy) counterYear += e;
  // Each counter rounds to 0.01 kWh on its own.
  EXPECT_NEAR(counterYear, 100.0 * double(yearKwh) + TodayEnergy(), c.config.counters * 0.5 + 0.5);

  std::uint32_t plantPower = 0;
  int firstOff = 0;  // the first weak or faulted counter
  for (int k = 1; k <= kCounters; ++k) {
    SCOPED_TRACE(k);
    // Places beyond the configured counters must look exactly like a faulted inverter: no power,
    // no energy and an empty minute ring.
    if (k > c.config.counters || Faulted(c.config, k)) {
      EXPECT_EQ(CounterPower(k) + CounterDayEnergy(k) + CounterYearEnergy[std::size_t(k - 1)], 0u);
      for (int s = 0; s < 20; ++s) EXPECT_EQ(PlantData.Linear16B(20 * (k - 1) + s), 0u) << s;
    } else {
      plantPower += CounterPower(k);
      // The minute ring's newest slot is the current power.
      EXPECT_EQ(PlantData.Linear16B(20 * (k - 1) + c.time.minute / 3), CounterPower(k));
    }
    // Counter 1 is left out because the deviation flag is measured from it. The test for firstOff
    // == 0 keeps the lowest number: with faults at 3 and 7 it stays 3, unless counter 2 is the
    // weak one.
    if (k >= 2 && k <= c.config.counters && firstOff == 0 && (k == weak || Faulted(c.config, k))) firstOff = k;
  }
  // Word (2, 12) holds the day's maximum power, which the present power may equal but not exceed.
  EXPECT_LE(plantPower, PlantData.Word(2, 12));
  // On a ten-minute mark today's newest sample is the plant's power now: the
  // sum of its inverters, each rounded to 0.1 kW.
  if (c.time.minute % 10 == 0) {
    // One sample per ten minutes, counted from midnight: 13:00 is 780 / 10 = 78. The power series
    // starts at entry 100 of the area with 144 samples for each of the three days.
    const int sample = (c.time.hour * 60 + c.time.minute) / 10;
    EXPECT_NEAR(double(PlantData.Linear16(100 + 144 * int(PlantData.Word(5, 24)) + sample)), double(plantPower),
                c.config.counters * 0.5 + 0.5);
  }

  // The deviation flag names the first weak or faulted counter once counter 1
  // has made half a kWh, whatever the sizes and facings: never a healthy one.
  const std::uint32_t d = PlantData.Word(3, 75);
  // Counter energy is in 0.01 kWh, so 50 is half a kWh. Below that the flag stays 0, which covers
  // midnight and also a faulted counter 1, whose own energy never rises.
  EXPECT_EQ(d, CounterDayEnergy(1) >= 50 ? unsigned(firstOff) : 0u);
}

TEST_P(SimPlantConsistency, DaySeriesCarryTheDayEnergies) {
  const PlantCase& c = GetParam();
  FillPlantData(c);
  const int ring = int(PlantData.Word(5, 24));
  // Adding 2 modulo 3 steps back one day and adding 1 steps back two, without a negative
  // remainder: with today in slot 0, yesterday is slot 2 and the day before is slot 1.
  const int yesterdaySlot = (ring + 2) % 3, beforeSlot = (ring + 1) % 3;
  for (auto [slot, word] : {std::pair{yesterdaySlot, 1}, std::pair{beforeSlot, 2}}) {
    SCOPED_TRACE(word);
    double tenths = 0;  // samples of 0.1 kW over ten minutes: 1/6 of 0.1 kWh each
    double peakPower = 0, peakIrradiation = 0, irradiationAtPeakPower = 0;
    for (int i = 0; i < 144; ++i) {
      const double power = PlantData.Linear16(100 + 144 * slot + i);
      const double irradiation = PlantData.Linear16(533 + 144 * slot + i);
      tenths += power / 6;
      if (c.config.sensor) {
        // Only one direction is required: power needs sunlight, but weak light may yield no power
        // after rounding.
        EXPECT_TRUE(power == 0 || irradiation > 0) << "sample " << i;
      } else {
        EXPECT_EQ(irradiation, 0);
      }
      // The comma joins both assignments under the one condition, so the irradiation always
      // belongs to the same sample as the peak. Equal later peaks do not replace the first.
      if (power > peakPower) peakPower = power, irradiationAtPeakPower = irradiation;
      peakIrradiation = std::max(peakIrradiation, irradiation);
    }
    const double dayWord = PlantData.Word(5, word);
    // Both sides are in 0.1 kWh. Samples and day word are rounded separately, so 2 percent plus
    // 0.2 kWh is allowed: a day of 50 kWh may differ by 12 tenths.
    EXPECT_NEAR(tenths, dayWord, 0.02 * dayWord + 2);
    EXPECT_GT(dayWord, 0);
    if (c.config.sensor) {
      // The two peaks need not fall in the same sample, as inverters face different ways, but the
      // strongest output must still come in at least half of the strongest light.
      EXPECT_GE(irradiationAtPeakPower, 0.5 * peakIrradiation);
    }
  }
  // Today's slots after the current one are still empty.
  const int current = (c.time.hour * 60 + c.time.minute) / 10;
  // At 23:59 the current sample is 143, the last one, and the loop has nothing to check.
  for (int i = current + 1; i < 144; ++i) EXPECT_EQ(PlantData.Linear16(100 + 144 * ring + i), 0u) << i;
  if (!c.config.sensor) {
    // The words are unsigned, so one sum of 0 covers all three.
    EXPECT_EQ(PlantData.Word(3, 81) + PlantData.Word(3, 85) + PlantData.Word(5, 45), 0u);
  } else if (c.time.hour >= 10) {
    // Cases with a sensor but an earlier hour get no check of these words, since little or nothing
    // may have been gathered by then.
    EXPECT_GT(PlantData.Word(3, 81), 0u);
    EXPECT_GT(PlantData.Word(5, 45), 0u);
    EXPECT_GE(PlantData.Word(3, 85), 1u);
    EXPECT_LE(PlantData.Word(3, 85), 119u);
  }
}

INSTANTIATE_TEST_SUITE_P(Plants, SimPlantConsistency, ::testing::ValuesIn(kPlantCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One image is filled for both nights in turn, so Fill must also overwrite whatever the previous
// fill left in it.
TEST(SimPlant, NoPowerAtNight) {
  SimPlant plant(PlantConfig{});
  PlantDataImage image;
  for (const LoggerTime night : {LoggerTime{2024, 6, 21, 3, 30}, LoggerTime{2024, 12, 21, 18, 0}}) {
    SCOPED_TRACE(FormatLoggerTime(night));
    plant.Fill(MinuteNumber(night), image);
    for (int k = 1; k <= 12; ++k) {
      EXPECT_EQ(CounterPower(image, k), 0u) << k;
    }
    EXPECT_EQ(plant.At(MinuteNumber(night)).irradiationWm2, 0.0);
    // The minute ring reaches back into the hour before: at 18:00 most slots hold minutes after
    // 17:00, so that hour has to be dark as well.
    for (int s = 0; s < 20 * 12; ++s) EXPECT_EQ(image.Area16B[std::size_t(s)], 0u) << s;
  }
  // The same summer night also has no power in the early ten-minute samples.
  plant.Fill(MinuteNumber({2024, 6, 21, 3, 30}), image);
  const int ring = int(image.Word(5, 24));
  // Sample 21 is 3:30 itself, 210 minutes divided by 10.
  for (int i = 0; i <= 21; ++i) EXPECT_EQ(image.Area16[std::size_t(100 + 144 * ring + i)], 0u) << i;
}

// Each image comes from a fresh SimPlant, so equal images show that the result depends on the
// configuration and the minute, not on chance between runs.
TEST(SimPlant, SameSeedSameImageOtherSeedOtherWeather) {
  const long long now = MinuteNumber({2024, 5, 10, 12, 0});
  PlantDataImage a, b, c;
  SimPlant(PlantConfig{12, 10.0, true, 42}).Fill(now, a);
  SimPlant(PlantConfig{12, 10.0, true, 42}).Fill(now, b);
  SimPlant(PlantConfig{12, 10.0, true, 43}).Fill(now, c);
  EXPECT_EQ(a.Area32, b.Area32);
  EXPECT_EQ(a.Area16, b.Area16);
  EXPECT_EQ(a.Area16B, b.Area16B);
  EXPECT_EQ(a.SyncBytes, b.SyncBytes);
  EXPECT_NE(a.Area16, c.Area16);
}

TEST(SimPlant, InvertersDifferInSizeAndFacing) {
  const SimPlant plant(PlantConfig{12, 10.0, true, 1});
  // 0 stands for not found yet, which works because inverters count from 1.
  int east = 0, west = 0;
  double shares = 0, smallest = 1, largest = 0;
  for (int k = 1; k <= 12; ++k) {
    if (plant.FacingOf(k) == Facing::East && east == 0) east = k;
    if (plant.FacingOf(k) == Facing::West && west == 0) west = k;
    shares += plant.ShareOf(k);
    // Shares are fractions of the plant that add up to 1, so starting from 1 and 0 lets the first
    // inverter replace both bounds.
    smallest = std::min(smallest, plant.ShareOf(k));
    largest = std::max(largest, plant.ShareOf(k));
  }
  EXPECT_NEAR(shares, 1.0, 1e-9);
  EXPECT_GT(largest, 1.3 * smallest);
  ASSERT_NE(east, 0);
  ASSERT_NE(west, 0);
  // Per kWp the east array leads in the morning and the west one in the afternoon.
  const auto perShare = [&](int k, int hour) {
    // Dividing by the share removes the inverter's size, leaving its facing as the main difference
    // between the two compared.
    return plant.CounterPowerAt(k, MinuteNumber({2024, 6, 20, hour, 0})) / plant.ShareOf(k);
  };
  EXPECT_GT(perShare(east, 9), 1.3 * perShare(west, 9));
  EXPECT_GT(perShare(west, 17), 1.3 * perShare(east, 17));

  // Large plants: no inverter above 75 kWp, so its day energy fits a word.
  const SimPlant large(PlantConfig{2, 150.0, true, 5});
  // 150 kWp on two inverters leaves no room for different sizes: any spread would lift one above
  // 75 kWp. A 16-bit word of 0.01 kWh ends at 655.35 kWh, about 8.7 kWh per kWp at that size.
  EXPECT_NEAR(large.ShareOf(1), 0.5, 1e-9);
  EXPECT_NEAR(large.ShareOf(2), 0.5, 1e-9);
}

TEST(SimPlant, MinuteRingFollowsTheLastHour) {
  // Slots up to the current one (minute div 3) hold this hour, later slots
  // the hour before; each holds the latest of its three minutes that has passed.
  struct Case {
    LoggerTime time;
  };
  const Case cases[] = {
      {{2024, 6, 21, 11, 0}},  {{2024, 6, 21, 11, 1}},  {{2024, 6, 21, 11, 2}}, {{2024, 6, 21, 11, 3}},
      {{2024, 6, 21, 11, 31}}, {{2024, 6, 21, 11, 57}}, {{2024, 6, 21, 11, 59}},
      {{2024, 6, 21, 0, 4}},  // the hour before is yesterday's last
  };
  const SimPlant plant(PlantConfig{7, 60.0, true, 8});
  // A second plant of the same configuration does the filling, so the expected values from the
  // first cannot depend on anything Fill changes in its own object.
  SimPlant filler(PlantConfig{7, 60.0, true, 8});
  PlantDataImage image;
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatLoggerTime(c.time));
    const long long now = MinuteNumber(c.time);
    filler.Fill(now, image);
    const long long hourStart = now - c.time.minute;
    for (int k = 1; k <= 7; ++k) {
      for (int s = 0; s < 20; ++s) {
        // At 11:31 the current slot is 10 and holds 11:31 itself, slot 9 holds 11:29 and slot 11
        // still holds 10:35. At 0:04 slot 2 holds 23:08 of the day before, since the minute number
        // simply runs back over midnight.
        const long long held = s == c.time.minute / 3 ? now
                               : s < c.time.minute / 3 ? hourStart + 3 * s + 2
                                                       : hourStart - 60 + 3 * s + 2;
        ASSERT_EQ(image.Area16B[std::size_t(20 * (k - 1) + s)], plant.CounterPowerAt(k, held))
            << "counter " << k << " slot " << s;
      }
    }
  }
  // Sun and clouds move within the hour: not one value for all its slots.
  filler.Fill(MinuteNumber({2024, 6, 21, 11, 59}), image);
  // The first 20 entries are the ring of counter 1.
  const std::set<std::uint16_t> values(image.Area16B.begin(), image.Area16B.begin() + 20);
  EXPECT_GE(values.size(), 10u);
}

TEST(SimPlant, FaultedInverterLeavesTheOthersAndLeavesTheTotals) {
  const long long now = MinuteNumber({2024, 7, 2, 15, 30});
  PlantDataImage whole, faulted;
  SimPlant(PlantConfig{6, 10.0, true, 21}).Fill(now, whole);
  // The same seed gives the same weather, sizes and facings, so every difference between the two
  // images comes from the fault at inverter 4.
  SimPlant(PlantConfig{6, 10.0, true, 21, {4}}).Fill(now, faulted);
  std::uint32_t lostEnergy = 0;
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    if (k == 4) {
      EXPECT_GT(CounterPower(whole, k), 0u);
      EXPECT_EQ(CounterPower(faulted, k), 0u);
      EXPECT_EQ(CounterDayEnergy(faulted, k), 0u);
      lostEnergy = CounterDayEnergy(whole, k);
      continue;
    }
    EXPECT_EQ(CounterPower(faulted, k), CounterPower(whole, k));
    EXPECT_EQ(CounterDayEnergy(faulted, k), CounterDayEnergy(whole, k));
  }
  // Today's daily-table entry is the counters' energy in 0.1 kWh; the day
  // series and the maximum power lose the faulted inverter's part.
  const auto todayEntry = [](const PlantDataImage& image) {
    // The daily table begins at entry 967 of the area, and 2 July lies one entry after the start
    // of its month.
    return image.Area16[std::size_t(967 + PlantLayout::kMonthStart[7] + 1)];
  };
  // The counter's energy is in 0.01 kWh, so dividing by 10 gives the table's 0.1 kWh. Two
  // separately rounded entries can be half a step off each, hence the allowance of 1.
  EXPECT_NEAR(double(todayEntry(whole) - todayEntry(faulted)), lostEnergy / 10.0, 1.0);
  EXPECT_LT(faulted.Word(2, 12), whole.Word(2, 12));
  // Sample 72 is 12:00, already past at 15:30, so both images have a value there.
  const int ring = int(whole.Word(5, 24)), noon = 144 * ring + 72;
  EXPECT_LT(faulted.Area16[std::size_t(100 + noon)], whole.Area16[std::size_t(100 + noon)]);
  // Yesterday's energy is lower too: a fault applies to the days before as well, not only from the
  // present minute.
  EXPECT_LT(faulted.Word(5, 1), whole.Word(5, 1));
  EXPECT_EQ(faulted.Word(3, 81), whole.Word(3, 81)) << "the sun shines on";
  EXPECT_EQ(faulted.Word(3, 75), 4u);
}

class SimReplies : public PlantTest {};

TEST_F(SimReplies, HandMadeRequestForBlock3) {
  // The last byte is the low byte of the sum of the first five: 0xFF + 0xF8 + 0x06 + 0x03 + 0 is
  // 0x200, which leaves 0x00.
  const std::uint8_t request[] = {0xFF, 0xF8, 0x06, 0x03, 0x00, 0x00};
  ASSERT_EQ(ParseRequest(request, sizeof request), 3);
  PlantDataImage image;
  SimPlant(PlantConfig{}).Fill(MinuteNumber({2024, 6, 21, 13, 0}), image);
  const std::vector<std::uint8_t> reply = BuildReply(image, 3);
  // Four leading bytes, 100 words of two bytes and a checksum make 205, the length that byte 2
  // also carries.
  ASSERT_EQ(reply.size(), 205u);
  EXPECT_EQ(reply[2], 205);
  EXPECT_EQ(reply[3], 3);
  EXPECT_EQ(reply.back(), Sum8(reply.data(), 204));
}

// Sends each block through the program's own decoder by way of the globals ReplyArea,
// ReplyReceived and PlantData. The 48 counters make use of the whole counter range.
TEST_F(SimReplies, EveryBlockDecodesBackToTheImage) {
  PlantDataImage image;
  SimPlant(PlantConfig{48, 100.0, true, 9}).Fill(MinuteNumber({2024, 7, 3, 12, 14}), image);
  for (int block = 1; block <= kLastBlock; ++block) {
    SCOPED_TRACE(block);
    const std::vector<std::uint8_t> reply = BuildReply(image, block);
    ASSERT_EQ(reply.size(), block == 1 ? 9u : 205u);
    std::copy(reply.begin(), reply.end(), ReplyArea.begin());
    // The copy leaves older bytes behind a shorter reply, so the decoder needs the true length of
    // this one.
    ReplyReceived = int(reply.size());
    ASSERT_EQ(DecodeReply(), DecodeOutcome::Stored);
    for (int w = 0; w < kWordsPerBlock; ++w) ASSERT_EQ(PlantData.Word(block, w), image.Word(block, w)) << w;
  }
  // The areas are compared only after the last block, since each reply fills just a part of them.
  EXPECT_EQ(PlantData.Area32, image.Area32);
  EXPECT_EQ(PlantData.Area16, image.Area16);
  EXPECT_EQ(PlantData.Area16B, image.Area16B);
  EXPECT_EQ(PlantData.SyncBytes, image.SyncBytes);
}

TEST(SimRequests, OnlyGoodRequestsAreRead) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::optional<int> block;
  };
  const auto request = [](int block) {
    const auto r = MakeRequest(block);
    return std::vector<std::uint8_t>(r.begin(), r.end());
  };
  // Changes one byte of a good request. With fixSum the checksum is made right again, so that a
  // refusal can only come from the changed byte and not from the sum.
  auto changed = [&](int block, std::size_t at, std::uint8_t value, bool fixSum) {
    std::vector<std::uint8_t> r = request(block);
    r[at] = value;
    if (fixSum) r[5] = Sum8(r.data(), 5);
    return r;
  };
  std::vector<std::uint8_t> shortOne = request(3), longOne = request(3);
  // The short one loses its checksum. The long one keeps six good bytes and fails only through its
  // length.
  shortOne.pop_back();
  longOne.push_back(0);
  const Case cases[] = {
      {"block 1", request(1), 1},
      {"block 31", request(31), 31},
      {"block 0", changed(0, 3, 0, true), std::nullopt},
      {"block 32", changed(0, 3, 32, true), std::nullopt},
      {"bad checksum", changed(3, 5, 0x01, false), std::nullopt},
      {"other start byte", changed(3, 0, 0xFE, true), std::nullopt},
      {"byte 4 not zero", changed(3, 4, 1, true), std::nullopt},
      {"five bytes", shortOne, std::nullopt},
      {"seven bytes", longOne, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseRequest(c.bytes.data(), c.bytes.size()), c.block) << c.what;
}

class SimLoggerTest : public PlantTest {
 protected:
  static constexpr long long kMinute = 28'000'000;  // a minute in 2023
  // Asks for one block at a given logger minute. The default minute stays the same, so repeated
  // calls fall within one minute, which matters for block 1.
  SimAnswer Ask(SimLogger& logger, int block, long long minute = kMinute) {
    const auto request = MakeRequest(block);
    return logger.Answer(request.data(), request.size(), minute);
  }
  // Copies an answer into ReplyArea as the exchange would.
  static ReplyCheck CheckAnswer(const SimAnswer& answer) {
    // Overwrites the global ReplyArea, and CheckReply judges only what was copied last.
    std::copy(answer.datagram.begin(), answer.datagram.end(), ReplyArea.begin());
    ReplyReceived = int(answer.datagram.size());
    return CheckReply();
  }
};

TEST_F(SimLoggerTest, FaultSwitches) {
  struct Case {
    const char* name;
    FaultSettings faults;
    std::size_t length;  // 0: nothing is sent
    ReplyCheck check;
    int carriedBlock;
    int delayMs;
  };
  // A probability of 1 makes the fault certain. The truncated reply is 205 / 2 = 102 bytes but
  // still announces 205, hence LongerThanDatagram. The wrong block passes the check because it is
  // a well-formed reply, only to another request, and shows itself in the block byte alone.
  const Case cases[] = {
      {"none", {}, 205, ReplyCheck::Ok, 5, 0},
      {"drop", {.drop = 1}, 0, ReplyCheck::Ok, 0, 0},
      {"corrupt", {.corrupt = 1}, 205, ReplyCheck::BadChecksum, 5, 0},
      {"truncate", {.truncate = 1}, 102, ReplyCheck::LongerThanDatagram, 5, 0},
      {"wrong block", {.wrongBlock = 1}, 205, ReplyCheck::Ok, 6, 0},
      {"delay", {.delayMs = 250}, 205, ReplyCheck::Ok, 5, 250},
      {"silent", {.silent = true}, 0, ReplyCheck::Ok, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimLogger logger(PlantConfig{}, c.faults);
    const SimAnswer answer = Ask(logger, 5);
    // Asserted, not just expected, because the block byte is read from the datagram further down.
    ASSERT_EQ(answer.datagram.size(), c.length);
    EXPECT_EQ(answer.delayMs, c.delayMs);
    if (c.length == 0) continue;
    EXPECT_EQ(CheckAnswer(answer), c.check);
    EXPECT_EQ(answer.datagram[3], c.carriedBlock);
  }
  // The next block is used, except that 31 wraps to 2 and not to 1, whose reply has a different
  // length.
  EXPECT_EQ(WrongBlockFor(31), 2);
  EXPECT_EQ(WrongBlockFor(1), 2);
}

TEST_F(SimLoggerTest, FaultsByProbabilityAreSeeded) {
  auto faultsOf = [this](std::uint64_t seed) {
    SimLogger logger(PlantConfig{12, 10.0, true, seed}, FaultSettings{.drop = 0.2, .corrupt = 0.3});
    std::vector<SimFault> faults;
    // Blocks 2 to 31 in turn. Block 1 is left out because it is answered once per minute, and
    // held-back replies would blur the counts.
    for (int i = 0; i < 2000; ++i) faults.push_back(Ask(logger, 2 + i % 30).fault);
    return faults;
  };
  const std::vector<SimFault> faults = faultsOf(11);
  EXPECT_EQ(faults, faultsOf(11));
  EXPECT_NE(faults, faultsOf(12));
  const auto count = [&](SimFault f) { return std::count(faults.begin(), faults.end(), f); };
  // 2000 requests at 0.2 give 400 on average with a standard deviation of about 18, and at 0.3
  // give 600 with about 20, so both allowances are over four deviations wide.
  EXPECT_NEAR(count(SimFault::NoAnswer), 400, 80);
  EXPECT_NEAR(count(SimFault::BadChecksum), 600, 90);
  EXPECT_EQ(count(SimFault::Truncated) + count(SimFault::WrongBlock), 0);
}

TEST_F(SimLoggerTest, Block1OncePerLoggerMinute) {
  SimLogger logger(PlantConfig{}, FaultSettings{});
  EXPECT_EQ(Ask(logger, 1).datagram.size(), 9u) << "the start is a new data set";
  const SimAnswer again = Ask(logger, 1);
  EXPECT_TRUE(again.datagram.empty());
  // The flag tells a reply held back by the once-a-minute rule from one lost to a fault, as both
  // leave the datagram empty.
  EXPECT_TRUE(again.syncHeldBack);
  EXPECT_EQ(Ask(logger, 3).datagram.size(), 205u);
  EXPECT_EQ(Ask(logger, 1, kMinute + 1).datagram.size(), 9u);
  EXPECT_TRUE(Ask(logger, 1, kMinute + 1).datagram.empty());

  // A damaged block-1 reply leaves the minute's answer still to come.
  logger.SetFaults(FaultSettings{.corrupt = 1});
  EXPECT_EQ(Ask(logger, 1, kMinute + 2).fault, SimFault::BadChecksum);
  logger.SetFaults(FaultSettings{});
  // Same minute as the damaged reply: had that one counted as the minute's answer, this request
  // would get nothing.
  const SimAnswer sync = Ask(logger, 1, kMinute + 2);
  ASSERT_EQ(sync.datagram.size(), 9u);
  EXPECT_EQ(CheckAnswer(sync), ReplyCheck::Ok);
}

// Both minutes are asked of one logger, so a data set kept from the first call would be noticed in
// the second.
TEST_F(SimLoggerTest, DataSetFollowsTheMinute) {
  SimLogger logger(PlantConfig{}, FaultSettings{});
  const long long noon = MinuteNumber({2024, 6, 21, 12, 0});
  EXPECT_EQ(logger.DataSet(noon).Word(2, 17), 0u);
  EXPECT_EQ(logger.DataSet(noon + 1).Word(2, 17), 1u);
}

// The saved image supplies Area32 and Area16, while Area16B still comes from the simulated plant
// of the same minute.
TEST_F(SimLoggerTest, SnapshotServesBlocks2To21) {
  PlantDataImage saved;
  saved.SetWord(2, 13, 17);
  saved.SetWord(5, 38, 123);
  saved.SetWord(21, 99, 4711);
  const std::vector<std::uint8_t> bytes = SnapshotBytes(saved);
  SimLogger logger(PlantConfig{}, FaultSettings{}, bytes);
  PlantDataImage synthetic;
  SimPlant(PlantConfig{}).Fill(kMinute, synthetic);
  const PlantDataImage& served = logger.DataSet(kMinute);
  EXPECT_EQ(served.Area32, saved.Area32);
  EXPECT_EQ(served.Area16, saved.Area16);
  EXPECT_EQ(served.Area16B, synthetic.Area16B);
  const SimAnswer answer = Ask(logger, 21);
  // Word 99 lies at bytes 202 and 203, just before the checksum, high byte first: 4711 is 0x12 and
  // 0x67.
  EXPECT_EQ(answer.datagram[4 + 2 * 99] << 8 | answer.datagram[5 + 2 * 99], 4711);
}

TEST(SimOptionsTest, AllOptionsAreRead) {
  std::string error;
  const auto options = ParseSim(
      {"--listen", "127.0.0.25:6000", "--counters", "30", "--rated-kwp", "45.5", "--sensor", "0", "--clock",
       "2024-02-29 08:15", "--speed", "60", "--seed", "77", "--snapshot", "a.sol", "--drop", "0.1", "--corrupt",
       "0.2", "--truncate", "0.3", "--wrong-block", "0.4", "--delay", "500", "--silent", "--duration", "2.5",
       "--verbose", "--inverter-fault", "30", "--inverter-fault", "2"},
      error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->host, "127.0.0.25");
  EXPECT_EQ(options->port, 6000);
  EXPECT_EQ(options->plant.counters, 30);
  EXPECT_EQ(options->plant.ratedKwp, 45.5);
  EXPECT_FALSE(options->plant.sensor);
  ASSERT_TRUE(options->clock);
  EXPECT_EQ(FormatLoggerTime(*options->clock), "2024-02-29 08:15");
  EXPECT_EQ(options->speed, 60);
  EXPECT_EQ(options->plant.seed, 77u);
  EXPECT_EQ(options->snapshot, "a.sol");
  EXPECT_EQ(options->faults.wrongBlock, 0.4);
  EXPECT_EQ(options->faults.delayMs, 500);
  EXPECT_TRUE(options->faults.silent);
  EXPECT_EQ(options->durationS, 2.5);
  EXPECT_TRUE(options->verbose);
  // The faults keep the order in which they were given; they are not sorted.
  EXPECT_EQ(options->inverterFaults, (std::vector<int>{30, 2}));
  // The parser collects the faults beside the plant settings, and SimPlantConfig is what brings
  // them into the configuration.
  EXPECT_EQ(SimPlantConfig(*options).inverterFaults, options->inverterFaults);

  const auto defaults = ParseSim({}, error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->host, "127.0.0.1");
  EXPECT_EQ(defaults->port, kLoggerPort);
  EXPECT_EQ(defaults->plant.counters, 12);
  EXPECT_EQ(defaults->plant.ratedKwp, 10.0);
  EXPECT_TRUE(defaults->inverterFaults.empty());

  const auto faulty = ParseSim({"--inverter-fault", "3", "--counters", "5", "--inverter-fault", "5"}, error);
  ASSERT_TRUE(faulty) << error;
  EXPECT_EQ(faulty->inverterFaults, (std::vector<int>{3, 5}));
  // An IPv6 address without a port may stand bare, but one with a port needs brackets, which are
  // not part of the host. Without a port the default applies.
  for (const auto& [text, host, port] : {std::tuple{"::1", "::1", 5432}, {"[::1]:6001", "::1", 6001},
                                         {"[fe80::1%lo]", "fe80::1%lo", 5432}, {"localhost:7", "localhost", 7}}) {
    const auto listen = ParseSim({"--listen", text}, error);
    ASSERT_TRUE(listen) << text << ": " << error;
    EXPECT_EQ(listen->host, host);
    EXPECT_EQ(listen->port, port);
  }
  // 99 counters would be refused on their own, yet asking for the version takes precedence.
  EXPECT_EQ(ParseSimOptions({"--version", "--counters", "99"}).outcome, ParseOutcome::Version);
}

TEST(SimOptionsTest, BadArgumentsAreRefused) {
  // Some values fail only in combination: 80 kWp on one counter exceeds 75 kWp per inverter, and
  // 0.6 and 0.5 add up to more than 1. Inverter 13 is beyond the default of 12, and inverter 5 is
  // refused because of the --counters 4 that follows it, so the range is judged once all arguments
  // are read.
  const std::vector<std::vector<std::string>> cases = {
      {"--counters", "0"},          {"--counters", "49"},       {"--counters", "12x"},
      {"--rated-kwp", "0"},         {"--rated-kwp", "nan"},     {"--counters", "1", "--rated-kwp", "80"},
      {"--sensor", "2"},            {"--clock", "2023-02-29 10:00"}, {"--clock", "2024-06-01 24:00"},
      {"--clock", "2024-06-01"},    {"--speed", "-1"},          {"--seed", "-3"},
      {"--drop", "1.5"},            {"--drop", "0.6", "--corrupt", "0.5"}, {"--delay", "-5"},
      {"--duration", "0"},          {"--listen", "127.0.0.1:0"}, {"--listen", ":5432"},
      {"--listen", "a:b:c"},        {"--counters"},             {"--bogus"},
      {"--inverter-fault", "0"},    {"--inverter-fault", "13"}, {"--inverter-fault", "2x"},
      {"--inverter-fault", "5", "--counters", "4"}, {"--inverter-fault"},
      {"stray"},                    {"--listen", "[::1"},       {"--listen", "[::1]5432"},
      {"--listen", "::1:x"},
  };
  for (const auto& args : cases) {
    std::string error, joined;
    for (const std::string& a : args) joined += a + " ";
    EXPECT_FALSE(ParseSim(args, error)) << joined;
    // A refusal has to come with a reason for the user.
    EXPECT_FALSE(error.empty()) << joined;
  }
}

TEST(SimClockTest, MinutesAdvanceAtTheSpeed) {
  // Starting at half past the minute shows that the seconds count: 29 s later it is 23:59:59 and
  // still the same minute, 30 s later the next one begins.
  const LoggerTime start{2024, 2, 28, 23, 59, 30};
  EXPECT_EQ(MinuteAfter(start, 1.0, 29.0), MinuteNumber(start));
  EXPECT_EQ(MinuteAfter(start, 1.0, 30.0), MinuteNumber(start) + 1);
  // 10 s at sixty times the speed are 600 s of logger time, ten minutes.
  EXPECT_EQ(MinuteAfter(start, 60.0, 10.0), MinuteNumber(start) + 10);
  // Speed 0 stops the clock, however much real time passes.
  EXPECT_EQ(MinuteAfter(start, 0.0, 1e6), MinuteNumber(start));
  EXPECT_EQ(FormatLoggerTime(TimeOfMinute(MinuteNumber(start) + 1)), "2024-02-29 00:00");
  EXPECT_EQ(FormatLoggerTime(TimeOfMinute(MinuteNumber({2023, 12, 31, 23, 59}) + 1)), "2024-01-01 00:00");
}

}  // namespace
