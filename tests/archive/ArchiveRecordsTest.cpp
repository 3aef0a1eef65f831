// Rows of one block sequence, from crafted images.
#include <gtest/gtest.h>

#include <algorithm>

#include "ArchiveRecords.h"
#include "PlantLayout.h"

namespace {
std::bitset<32> AllBlocks() {
  std::bitset<32> b;
  for (int i = 1; i <= 31; ++i) b.set(std::size_t(i));
  return b;
}
// Only the bitset loses the blocks. The image keeps their words, so rows that disappear do so
// because of the missing arrival and not because of the values.
std::bitset<32> Without(std::initializer_list<int> blocks) {
  std::bitset<32> b = AllBlocks();
  for (int i : blocks) b.reset(std::size_t(i));
  return b;
}
// Maps an index of the linear table, which starts at block 5 word 0 with 100 words to a block.
// Index 540 is block 10, word 40.
void SetLinear16(PlantDataImage& image, long index, std::uint32_t value) {
  image.SetWord(5 + int(index / 100), int(index % 100), value);
}

struct Clock {
  int year, month, day, hour, minute;
};

// Writes the logger clock into block 2, with the year less 1900 (2024 becomes 124). A date that
// can't be is stored as given, which the BadClock cases rely on.
PlantDataImage ImageAt(Clock c) {
  PlantDataImage image;
  image.SetWord(2, 13, std::uint32_t(c.day));
  image.SetWord(2, 14, std::uint32_t(c.month));
  image.SetWord(2, 15, std::uint32_t(c.year - 1900));
  image.SetWord(2, 16, std::uint32_t(c.hour));
  image.SetWord(2, 17, std::uint32_t(c.minute));
  image.SetWord(5, 37, 3);  // three inverters
  image.SetWord(5, 42, 1);  // sensor
  return image;
}

// The result points into r, so r must outlive it. Null means that there is no such row.
const SampleRow* FindSample(const ArchiveRecords& r, ArchiveDate date, int index) {
  for (const SampleRow& s : r.samples)
    if (s.date == date && s.index == index) return &s;
  return nullptr;
}
}  // namespace

// Each day slot's samples go under the date the ring gives them.
struct RingCase {
  const char* name;
  Clock now;
  // The raw ring word, which may be above 2.
  int ring;
  ArchiveDate yesterday, dayBefore;
};
class ArchiveRecordsRing : public ::testing::TestWithParam<RingCase> {};

TEST_P(ArchiveRecordsRing, SlotsDatedByTheRing) {
  const RingCase& c = GetParam();
  PlantDataImage image = ImageAt(c.now);
  image.SetWord(5, 24, std::uint32_t(c.ring));
  // A ring word above 2 counts as slot 0, as the case with 7 expects.
  const int today = c.ring > 2 ? 0 : c.ring;
  for (int slot = 0; slot < 3; ++slot) {
    // Each slot has 144 samples of ten minutes. The values differ by slot (power 10, 11, 12 and
    // irradiation 500, 501, 502), so a row filed under the wrong date shows which slot it came
    // from.
    SetLinear16(image, 100 + 144 * slot + 7, 10 + std::uint32_t(slot));  // sample 7: 01:10
    SetLinear16(image, 533 + 144 * slot + 7, 500 + std::uint32_t(slot));
  }
  const ArchiveRecords r = RecordsOfSequence(image, AllBlocks());
  const ArchiveDate now{c.now.year, c.now.month, c.now.day};
  const struct {
    ArchiveDate date;
    int slot;
  } expected[] = {{now, today}, {c.yesterday, (today + 2) % 3}, {c.dayBefore, (today + 1) % 3}};
  // The slot before today's, modulo 3, is yesterday. With ring 1 today is slot 1, yesterday (1 +
  // 2) % 3 = 0 and the day before (1 + 1) % 3 = 2.
  for (const auto& e : expected) {
    SCOPED_TRACE(ArchiveDateText(e.date));
    const SampleRow* s = FindSample(r, e.date, 7);
    ASSERT_NE(s, nullptr);
    // Power words are in units of 100 W: 11 becomes 1100 W.
    EXPECT_EQ(s->powerW, (10 + e.slot) * 100);
    EXPECT_EQ(s->irradiationWm2, 500 + e.slot);
  }
  // Past days are whole; today runs up to the running ten minutes (10:35 -> index 63).
  EXPECT_NE(FindSample(r, c.yesterday, 143), nullptr);
  EXPECT_NE(FindSample(r, now, 63), nullptr);
  EXPECT_EQ(FindSample(r, now, 64), nullptr);
  // Today gives the indexes 0 to 63, as 10:35 lies in 10 * 6 + 3.
  EXPECT_EQ(r.samples.size(), 144u + 144u + 64u);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, ArchiveRecordsRing,
    ::testing::Values(RingCase{"LeapMarch", {2024, 3, 1, 10, 35}, 0, {2024, 2, 29}, {2024, 2, 28}},
                      RingCase{"CommonMarch", {2023, 3, 1, 10, 35}, 1, {2023, 2, 28}, {2023, 2, 27}},
                      RingCase{"NewYear", {2024, 1, 1, 10, 35}, 2, {2023, 12, 31}, {2023, 12, 30}},
                      RingCase{"RingAboveTwoIsZero", {2024, 1, 2, 10, 35}, 7, {2024, 1, 1}, {2023, 12, 31}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveRecords, NoSensorLeavesIrradiationEmpty) {
  PlantDataImage image = ImageAt({2024, 5, 5, 12, 0});
  image.SetWord(5, 42, 2);
  const ArchiveRecords r = RecordsOfSequence(image, AllBlocks());
  ASSERT_FALSE(r.samples.empty());
  // Irradiation must be absent and not 0, which would read as a measured value.
  for (const SampleRow& s : r.samples) EXPECT_FALSE(s.irradiationWm2.has_value());
}

// The daily table from 1 January to today; 29 February only in leap years.
TEST(ArchiveRecords, DaysFromNewYearToToday) {
  for (const int year : {2024, 2023}) {
    SCOPED_TRACE(year);
    PlantDataImage image = ImageAt({year, 3, 2, 12, 0});
    // The daily table keeps a place for 29 February in every year: 31 + 28 = 59 counted from 0,
    // and 2 March is always 61. The 77 must therefore be skipped in 2023 without shifting the days
    // after it.
    SetLinear16(image, 967 + 59, 77);   // 29 February
    SetLinear16(image, 967 + 61, 123);  // 2 March
    SetLinear16(image, 967 + 62, 999);  // 3 March: tomorrow
    const ArchiveRecords r = RecordsOfSequence(image, AllBlocks());
    const bool leap = year == 2024;
    // 31 + 29 + 2 days in the leap year, 31 + 28 + 2 in the other.
    ASSERT_EQ(r.days.size(), leap ? 62u : 61u);
    EXPECT_EQ(r.days.front().date, (ArchiveDate{year, 1, 1}));
    EXPECT_EQ(r.days.back().date, (ArchiveDate{year, 3, 2}));
    // Daily energies are stored in tenths of a kWh.
    EXPECT_DOUBLE_EQ(r.days.back().energyKwh, 12.3);
    const bool has29 = std::any_of(r.days.begin(), r.days.end(), [](const DayRow& d) { return d.date.day == 29 && d.date.month == 2; });
    EXPECT_EQ(has29, leap);
  }
}

struct MonthCase {
  const char* name;
  // Raw words: a start month of 0 is read as January, the year counts from 2000, and count is one
  // more than the index of the last entry in use.
  std::uint32_t startMonth, startYear, count;
  std::vector<std::pair<int, int>> months;  // (year, month) expected
};
class ArchiveRecordsMonths : public ::testing::TestWithParam<MonthCase> {};

TEST_P(ArchiveRecordsMonths, FromRecordingStartToCurrentMonth) {
  const MonthCase& c = GetParam();
  PlantDataImage image = ImageAt({2021, 6, 10, 12, 0});
  image.SetWord(5, 35, c.startMonth);
  image.SetWord(5, 36, c.startYear);
  image.SetWord(2, 24, c.count);
  // Each entry holds its own index plus 1000, so an energy tells which entry it was read from:
  // count 30 must end with entry 29, that is 1029 kWh.
  for (int e = 0; e < 253; ++e) SetLinear16(image, 1333 + e, std::uint32_t(e + 1000));
  const ArchiveRecords r = RecordsOfSequence(image, AllBlocks());
  std::vector<std::pair<int, int>> got;
  for (const MonthRow& m : r.months) got.emplace_back(m.year, m.month);
  EXPECT_EQ(got, c.months);
  if (!r.months.empty()) {
    EXPECT_DOUBLE_EQ(r.months.back().energyKwh, 1000 + c.count - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveRecordsMonths,
    ::testing::Values(MonthCase{"StartInMarch", 3, 20, 30, {{2020, 3}, {2020, 4}, {2020, 5}, {2020, 6}}},
                      MonthCase{"NoStartMonth", 0, 20, 26, {{2020, 1}, {2020, 2}}},
                      MonthCase{"AcrossNewYear", 12, 20, 38, {{2020, 12}, {2021, 1}, {2021, 2}}},
                      MonthCase{"CountZero", 1, 20, 0, {}}, MonthCase{"CountPastTable", 1, 20, 254, {}},
                      MonthCase{"StartAfterCurrent", 12, 20, 30, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MinuteCase {
  const char* name;
  Clock now;
  std::vector<std::pair<int, std::string>> slots;  // slot -> expected time
};
class ArchiveRecordsMinutes : public ::testing::TestWithParam<MinuteCase> {};

// Each inverter has 20 slots of three minutes, and slot s belongs to minute 3 * s. A slot whose
// minute is still ahead in the running hour holds the value of the hour before: at 10:04 slot 1 is
// 10:03, but slot 2 is 09:06.
TEST_P(ArchiveRecordsMinutes, RingAcrossTheHour) {
  const MinuteCase& c = GetParam();
  PlantDataImage image = ImageAt(c.now);
  // The first 20 words belong to inverter 1, so inverter 2 starts at 20. The value s + 1
  // identifies the slot.
  for (int s = 0; s < 20; ++s) image.Area16B[std::size_t(20 + s)] = std::uint16_t(s + 1);  // inverter 2
  const ArchiveRecords r = RecordsOfSequence(image, AllBlocks());
  // Three inverters with 20 slots each; a slot with no power still gives a row.
  EXPECT_EQ(r.minutes.size(), 60u);
  for (const auto& entry : c.slots) {
    const int slot = entry.first;
    const std::string time = entry.second;  // a plain name: clang 14 cannot capture a structured binding
    SCOPED_TRACE(time);
    const auto it = std::find_if(r.minutes.begin(), r.minutes.end(),
                                 [&](const MinuteRow& m) { return m.inverter == 2 && ArchiveTimeText(m.time) == time; });
    ASSERT_NE(it, r.minutes.end());
    EXPECT_EQ(it->powerW, (slot + 1) * 100);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, ArchiveRecordsMinutes,
    ::testing::Values(MinuteCase{"MidHour", {2024, 5, 5, 10, 4}, {{0, "2024-05-05T10:00"}, {1, "2024-05-05T10:03"},
                                                                  {2, "2024-05-05T09:06"}, {19, "2024-05-05T09:57"}}},
                      MinuteCase{"Midnight", {2024, 1, 1, 0, 2}, {{0, "2024-01-01T00:00"}, {1, "2023-12-31T23:03"},
                                                                  {19, "2023-12-31T23:57"}}},
                      MinuteCase{"EndOfHour", {2024, 3, 1, 23, 59}, {{19, "2024-03-01T23:57"}, {0, "2024-03-01T23:00"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveRecords, InvertersCyclesAndSettings) {
  PlantDataImage image = ImageAt({2024, 5, 5, 12, 0});
  image.Area32[std::size_t(PlantLayout::CounterPowerSlot(2))] = 123;
  image.Area32[std::size_t(PlantLayout::CounterDayEnergySlot(2))] = 4567;
  image.Area32[std::size_t(PlantLayout::CounterDayEnergySlot(48))] = 33;  // counted in today's energy, not configured
  // High word first: 1 * 65536 + 2 = 65538 hundredths of a kWh, the 655.38 expected below.
  image.Area16[std::size_t(PlantLayout::CounterYearEnergyHigh(2))] = 1;
  image.Area16[std::size_t(PlantLayout::CounterYearEnergyHigh(2) + 1)] = 2;
  image.SetWord(3, 75, 2);
  // A count of 30 makes entry 29, set on the next line, the last month in use.
  image.SetWord(2, 24, 30);
  SetLinear16(image, 1333 + 29, 444);
  const ArchiveRecords r = RecordsOfSequence(image, AllBlocks());
  // Inverter 48 gets no row, as only three are configured.
  ASSERT_EQ(r.inverters.size(), 3u);
  EXPECT_EQ(r.inverters[1].inverter, 2);
  EXPECT_EQ(r.inverters[1].powerW, 12300);
  EXPECT_DOUBLE_EQ(r.inverters[1].todayKwh, 45.67);
  EXPECT_DOUBLE_EQ(r.inverters[1].yearKwh, 655.38);
  ASSERT_EQ(r.cycles.size(), 1u);
  EXPECT_EQ(r.cycles[0].powerW, 12300);
  // 45.67 of inverter 2 plus 0.33 of inverter 48: the plant's sum runs over all counters,
  // configured or not.
  EXPECT_DOUBLE_EQ(*r.cycles[0].todayKwh, 46.0);
  EXPECT_EQ(r.cycles[0].blocks, 30);
  ASSERT_EQ(r.settings.size(), 1u);
  const auto& words = r.settings[0].words;
  // Settings are keyed by block * 100 + word, so block 3 word 75 is 375. Linear index 1362 is
  // block 18 word 62 and therefore 1862.
  EXPECT_NE(std::find(words.begin(), words.end(), std::pair<int, std::uint32_t>{375, 2}), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), std::pair<int, std::uint32_t>{1862, 444}), words.end());
  EXPECT_EQ(r.undatable, 0);
}

// A date or clock that cannot be writes nothing and is counted.
struct BadClock {
  const char* name;
  Clock clock;
};
class ArchiveRecordsUndatable : public ::testing::TestWithParam<BadClock> {};

TEST_P(ArchiveRecordsUndatable, NothingWrittenAndCounted) {
  const ArchiveRecords r = RecordsOfSequence(ImageAt(GetParam().clock), AllBlocks());
  EXPECT_TRUE(r.Empty());
  EXPECT_GT(r.undatable, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Words, ArchiveRecordsUndatable,
    ::testing::Values(BadClock{"Month0", {2024, 0, 5, 12, 0}}, BadClock{"Month13", {2024, 13, 5, 12, 0}},
                      BadClock{"April31", {2024, 4, 31, 12, 0}}, BadClock{"Feb29Common", {2023, 2, 29, 12, 0}},
                      BadClock{"Day0", {2024, 4, 0, 12, 0}}, BadClock{"YearWord0", {1900, 4, 5, 12, 0}},
                      BadClock{"Hour24", {2024, 4, 5, 24, 0}}, BadClock{"Minute60", {2024, 4, 5, 12, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

// A row is written only when all its words arrived in this sequence with blocks 2 and 5.
TEST(ArchiveRecords, MissedBlocksWriteNothingOfTheirs) {
  // At 23:55 the running sample is 23 * 6 + 5 = 143, so today's slot is as full as the past ones
  // and every power word of a missed block costs exactly one row.
  const PlantDataImage image = ImageAt({2024, 5, 5, 23, 55});
  const ArchiveRecords full = RecordsOfSequence(image, AllBlocks());

  // Block 2 carries the clock, and without it no row can be dated.
  EXPECT_TRUE(RecordsOfSequence(image, Without({2})).Empty());

  const ArchiveRecords no5 = RecordsOfSequence(image, Without({5}));
  // Only the cycle row does without block 5.
  EXPECT_EQ(no5.cycles.size(), 1u);
  EXPECT_EQ(no5.RowCount(), 1u);

  const ArchiveRecords no3 = RecordsOfSequence(image, Without({3}));
  ASSERT_EQ(no3.cycles.size(), 1u);
  // The cycle row is still written, as a record that the sequence took place, with its figures
  // absent instead of 0 and one block fewer counted.
  EXPECT_FALSE(no3.cycles[0].powerW.has_value());
  EXPECT_FALSE(no3.cycles[0].todayKwh.has_value());
  EXPECT_EQ(no3.cycles[0].blocks, 29);
  EXPECT_TRUE(no3.inverters.empty());

  // Block 7 holds power samples 0..43 of slot 0 to 44..87 of slot 1 ... (linear 200..299).
  const ArchiveRecords no7 = RecordsOfSequence(image, Without({7}));
  EXPECT_EQ(no7.samples.size(), full.samples.size() - 100);

  // Block 21 holds the year energies of inverters 8..48: inverters 1..3 stay.
  EXPECT_EQ(RecordsOfSequence(image, Without({21})).inverters.size(), 3u);
  EXPECT_TRUE(RecordsOfSequence(image, Without({20})).inverters.empty());
  // Block 22 holds the minute ring of inverters 1..5.
  EXPECT_TRUE(RecordsOfSequence(image, Without({22})).minutes.empty());
}
