// The figures derived from the logger's words, over a table of images, and
// one cross-check that the pages, the archive, the service and the simulator
// read the same figures from the same images.

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveRecords.h"
#include "Calendar.h"
#include "ChartPage.h"
#include "PlantData.h"
#include "PlantFigures.h"
#include "PlantTables.h"
#include "PlantValues.h"
#include "SimPlant.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "Unit6.h"

namespace {
using namespace PlantLayout;

void Set(PlantDataImage& image, WordAt at, std::uint32_t value) { image.SetWord(at.block, at.word, value); }

void SetClock(PlantDataImage& image, int year, int month, int day, int hour, int minute) {
  Set(image, kLoggerYear, std::uint32_t(year - 1900));
  Set(image, kLoggerMonth, std::uint32_t(month));
  Set(image, kLoggerDay, std::uint32_t(day));
  Set(image, kLoggerHour, std::uint32_t(hour));
  Set(image, kLoggerMinute, std::uint32_t(minute));
}

PlantDataImage AllZero() { return {}; }

PlantDataImage AllFfff() {
  PlantDataImage image;
  image.Area32.fill(0xFFFF);
  image.Area16.fill(0xFFFF);
  image.Area16B.fill(0xFFFF);
  return image;
}

// Slots a snapshot filled with the largest 32-bit values.
PlantDataImage Full32() {
  PlantDataImage image;
  image.Area32.fill(0xFFFFFFFF);
  return image;
}

// 48 inverters: counter k at k kW, k kWh today, 65536 + k x 0.01 kWh this year;
// the count word says more than the words hold.
PlantDataImage FortyEight() {
  PlantDataImage image;
  SetClock(image, 2026, 6, 10, 13, 5);
  Set(image, kCounterCount, 60);
  for (int k = 1; k <= kCounters; ++k) {
    image.Area32[std::size_t(CounterPowerSlot(k))] = std::uint32_t(10 * k);
    image.Area32[std::size_t(CounterDayEnergySlot(k))] = std::uint32_t(100 * k);
    image.Area16[std::size_t(CounterYearEnergyHigh(k))] = 1;
    image.Area16[std::size_t(CounterYearEnergyHigh(k) + 1)] = std::uint16_t(k);
    image.Area16B[std::size_t(CounterMinuteIndex(k, 19))] = std::uint16_t(k);
  }
  // Month count 18: June of year slot 1; entry e holds e + 1 kWh.
  Set(image, kMonthCount, 18);
  for (int e = 0; e < 40; ++e) image.Area16[std::size_t(kMonthlyEnergyTable + e)] = std::uint16_t(e + 1);
  return image;
}

// 29 February 2024, 12:34, with a sensor; day ring at slot 1.
PlantDataImage LeapDay() {
  PlantDataImage image;
  SetClock(image, 2024, 2, 29, 12, 34);
  Set(image, kDayRingPosition, 1);
  Set(image, kSensorFlag, 1);
  Set(image, kModuleTemperature, 15);
  Set(image, kCounterCount, 2);
  image.Area32[std::size_t(CounterPowerSlot(2))] = 25;
  image.Area32[std::size_t(CounterDayEnergySlot(1))] = 1234;
  image.Area16[std::size_t(DayPowerIndex(1, 75))] = 31;
  image.Area16[std::size_t(DayIrradiationIndex(1, 75))] = 640;
  image.Area16[std::size_t(kDailyEnergyTable + 59)] = 77;
  return image;
}

// A ring position above 2: today is slot 0.
PlantDataImage RingThree() {
  PlantDataImage image;
  SetClock(image, 2026, 3, 1, 0, 9);
  Set(image, kDayRingPosition, 3);
  Set(image, kSensorFlag, 1);
  image.Area16[std::size_t(DayIrradiationIndex(0, 0))] = 5;
  image.Area16[std::size_t(DayIrradiationIndex(3, 0))] = 999;  // what slot 3 would read
  return image;
}

struct Expected {
  const char* name;
  std::function<PlantDataImage()> image;
  std::int32_t todayEnergy;
  std::int64_t plantPower;
  int ringSlot;
  int counters;
  std::optional<int> dayOfYear;
  std::optional<std::string> time;
  std::optional<int> runningSample;
  std::int32_t monthTable, yearTable, totalTable;
};

const std::vector<Expected>& Cases() {
  static const std::vector<Expected> cases{
      {"all zero", AllZero, 0, 0, 0, 0, std::nullopt, std::nullopt, 0, 0, 0, 0},
      {"all 0xFFFF", AllFfff, 48 * 0xFFFF, 48LL * 0xFFFF, 0, 48, std::nullopt, std::nullopt, std::nullopt, 0, 0,
       253 * 0xFFFF},
      {"32-bit slots", Full32, -48, 48LL * 0xFFFFFFFF, 0, 0, std::nullopt, std::nullopt, std::nullopt, 0, 0, 0},
      {"48 inverters", FortyEight, 100 * 1176, 10 * 1176, 0, 48, 152 + 10, "2026-06-10T13:05", 78, 18,
       13 + 14 + 15 + 16 + 17 + 18, 18 * 19 / 2},
      {"leap day", LeapDay, 1234, 25, 1, 2, 60, "2024-02-29T12:34", 75, 0, 0, 0},
      {"ring position 3", RingThree, 0, 0, 0, 0, 60 + 1, "2026-03-01T00:09", 0, 0, 0, 0},
  };
  return cases;
}
}  // namespace

TEST(PlantFigures, OverATableOfImages) {
  for (const Expected& c : Cases()) {
    SCOPED_TRACE(c.name);
    const PlantDataImage image = c.image();
    const PlantDataImage before = image;
    EXPECT_EQ(TodayEnergy(image), c.todayEnergy);
    EXPECT_EQ(PlantPower(image), c.plantPower);
    EXPECT_EQ(DayRingSlot(image), c.ringSlot);
    EXPECT_EQ(ConfiguredCounters(image), c.counters);
    EXPECT_EQ(TodayDayOfYear(image), c.dayOfYear);
    const auto time = LoggerTimeOf(image);
    EXPECT_EQ(time ? std::optional(CalendarTimeText(*time)) : std::nullopt, c.time);
    EXPECT_EQ(RunningSampleIndex(image), c.runningSample);
    EXPECT_EQ(MonthTableEnergy(image), c.monthTable);
    EXPECT_EQ(YearTableEnergy(image), c.yearTable);
    EXPECT_EQ(TotalTableEnergy(image), c.totalTable);
    // Reading never writes back, not even the ring position above 2.
    EXPECT_EQ(image.Area16, before.Area16);
    EXPECT_EQ(image.Area32, before.Area32);
  }
}

TEST(PlantFigures, CounterWordsAndTables) {
  const PlantDataImage image = FortyEight();
  EXPECT_EQ(CounterPower(image, 37), 370u);  // block 4 from counter 37 on
  EXPECT_EQ(CounterDayEnergy(image, 28), 2800u);  // block 3 word 87
  EXPECT_EQ(CounterDayEnergy(image, 41), 4100u);  // block 4 word 0
  EXPECT_EQ(image.Word(4, 0), 4100u);
  EXPECT_EQ(image.Word(3, 87), 2800u);
  EXPECT_EQ(image.Word(4, 19), 480u);
  EXPECT_EQ(CounterYearEnergyOf(image, 48), 65536u + 48);
  EXPECT_EQ(image.Word(21, 81), 48u);  // the last pair's low word
  EXPECT_EQ(CounterMinutePower(image, 48, 19), 48u);
  EXPECT_EQ(image.Word(31, 59), 48u);
  for (const int k : {0, 49}) {
    EXPECT_EQ(CounterPower(image, k), 0u);
    EXPECT_EQ(CounterYearEnergyOf(image, k), 0u);
  }
  EXPECT_EQ(CounterMinutePower(image, 1, 20), 0u);
  EXPECT_EQ(MonthlyEnergyEntry(image, -1), 0u);
  EXPECT_EQ(MonthlyEnergyEntry(image, 253), 0u);  // past the table: linear 1586 is a year-energy word
  EXPECT_EQ(DailyEnergyEntry(image, 366), 0u);
  EXPECT_EQ(MonthOfEntry(24, 24).year, 2024);
  EXPECT_EQ(MonthOfEntry(24, 35).month, 12);
  EXPECT_EQ(RecordingStartEntry(5), 28);
  EXPECT_EQ(RecordingStartEntry(13), 24);
}

TEST(PlantFigures, SensorAndTemperature) {
  PlantDataImage image;
  EXPECT_FALSE(HasSensor(image));
  Set(image, kSensorFlag, 2);
  EXPECT_FALSE(HasSensor(image));
  struct {
    std::uint32_t code;
    std::optional<int> celsius;
  } const cases[] = {{0, std::nullopt}, {1, -19}, {20, 0}, {119, 99}, {120, std::nullopt}, {121, std::nullopt}};
  for (const auto& c : cases) {
    Set(image, kModuleTemperature, c.code);
    EXPECT_EQ(ModuleTemperatureMax(image), c.celsius) << c.code;
  }
}

TEST(Calendar, LeapYearsMonthsAndDaySteps) {
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2026));
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  EXPECT_EQ(DaysInMonth(2026, 0), 0);
  EXPECT_EQ(DaysInMonth(2026, 13), 0);
  EXPECT_FALSE(ValidCalendarDate(2026, 4, 31));
  EXPECT_FALSE(ValidCalendarDate(2023, 2, 29));
  EXPECT_EQ(ShiftDays({2024, 3, 1}, -1), (CalendarDate{2024, 2, 29}));
  EXPECT_EQ(ShiftDays({2026, 1, 1}, -2), (CalendarDate{2025, 12, 30}));
  EXPECT_EQ(ShiftDays({2026, 12, 31}, 1), (CalendarDate{2027, 1, 1}));
  EXPECT_EQ(DayNumber({1970, 1, 1}), 0);
  EXPECT_EQ(DayNumber({2000, 3, 1}) - DayNumber({2000, 2, 28}), 2);
  EXPECT_EQ(DayNumber({1, 1, 1}), -719162);
  for (const CalendarDate d : {CalendarDate{1, 1, 1}, CalendarDate{1969, 12, 31}, CalendarDate{2024, 2, 29},
                               CalendarDate{2100, 3, 1}, CalendarDate{9999, 12, 31}})
    EXPECT_EQ(DateOfDayNumber(DayNumber(d)), d);
  EXPECT_EQ(DailyEntryOf(2, 29), 59);
  EXPECT_EQ(DailyEntryOf(12, 31), 365);
  // 29 February of a year without one makes no logger time.
  PlantDataImage image = LeapDay();
  Set(image, kLoggerYear, 123);
  EXPECT_FALSE(LoggerTimeOf(image));
}

// The pages, the archive, the service and the simulator take the same
// figures from the same image.
class FiguresAgree : public PlantTest {};

TEST_F(FiguresAgree, PagesArchiveServiceAndSimulator) {
  std::vector<std::pair<std::string, PlantDataImage>> images;
  for (const Expected& c : Cases()) images.emplace_back(c.name, c.image());
  PlantDataImage simulated;
  SimPlant sim(PlantConfig{17, 12.0, true, 5});
  const long long now = MinuteNumber({2024, 2, 29, 11, 47});
  sim.Fill(now, simulated);
  images.emplace_back("simulator", simulated);

  for (const auto& [name, image] : images) {
    SCOPED_TRACE(name);
    // The pages read PlantData.
    PlantData = image;
    EXPECT_EQ(TodayEnergy(), TodayEnergy(image));
    EXPECT_EQ(PlantPower(), PlantPower(image));
    EXPECT_EQ(ConfiguredCounters(), ConfiguredCounters(image));
    EXPECT_EQ(TodayDayOfYear(), TodayDayOfYear(image));
    // The service.
    const PlantValues values = PlantValuesOf(image);
    EXPECT_EQ(values.powerW, PlantPower(image) * 100);
    EXPECT_DOUBLE_EQ(values.todayKwh, TodayEnergy(image) * 0.01);
    EXPECT_DOUBLE_EQ(values.monthKwh, MonthTableEnergy(image) + TodayEnergy(image) * 0.01);
    EXPECT_EQ(values.inverters, ConfiguredCounters(image));
    const std::optional<CalendarTime> time = LoggerTimeOf(image);
    EXPECT_EQ(values.time, time ? std::optional(CalendarTimeText(*time)) : std::nullopt);
    if (HasSensor(image) && RunningSampleIndex(image))
      EXPECT_EQ(values.irradiationWm2, image.Linear16(DayIrradiationIndex(DayRingSlot(image), *RunningSampleIndex(image))));
    // The archive, from a sequence that received every block.
    const ArchiveRecords records = RecordsOfSequence(image, std::bitset<32>().set().reset(0));
    ASSERT_EQ(records.cycles.size(), time ? 1u : 0u);
    if (time) {
      EXPECT_EQ(records.cycles[0].powerW, PlantPower(image) * 100);
      EXPECT_DOUBLE_EQ(*records.cycles[0].todayKwh, TodayEnergy(image) * 0.01);
      // Today's first sample comes from the ring's slot.
      const auto today = std::find_if(records.samples.begin(), records.samples.end(),
                                      [&](const SampleRow& r) { return r.date == time->date && r.index == 0; });
      ASSERT_NE(today, records.samples.end());
      EXPECT_EQ(today->powerW, image.Linear16(DayPowerIndex(DayRingSlot(image), 0)) * 100);
      EXPECT_EQ(records.inverters.size(), std::size_t(ConfiguredCounters(image)));
    }
    // The day curve keeps the ring position it draws, and only that word changes.
    DrawDayCurve();
    EXPECT_EQ(PlantData.Word(5, 24), std::uint32_t(DayRingSlot(image)));
    PlantData.SetWord(5, 24, image.Word(5, 24));
    EXPECT_EQ(PlantData.Area16, image.Area16);
  }

  // The simulator's own view of its plant.
  EXPECT_EQ(ConfiguredCounters(simulated), 17);
  EXPECT_EQ(DayRingSlot(simulated), int(now / kMinutesPerDay % 3));
  for (int k = 1; k <= 17; ++k) EXPECT_EQ(CounterPower(simulated, k), sim.CounterPowerAt(k, now)) << k;
  EXPECT_EQ(DailyEnergyEntry(simulated, DailyEntryOf(2, 29)), std::uint32_t((TodayEnergy(simulated) + 5) / 10));
}
