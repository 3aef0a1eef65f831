// Any image gives rows with real dates and keys in range: all words 0, all
// 0xFFFF, random words, with and without a valid logger clock.
#include <gtest/gtest.h>

#include <random>

#include "ArchiveRecords.h"

namespace {
// With a value every word gets it; without one the words are the low 16 bits of a generator
// started from the seed, so a seed named in a failure gives the same image again.
PlantDataImage Filled(std::uint32_t seed, std::optional<std::uint16_t> value) {
  PlantDataImage image;
  std::mt19937 random(seed);
  for (int b = 2; b <= 31; ++b)
    for (int w = 0; w < 100; ++w) image.SetWord(b, w, value ? *value : std::uint16_t(random()));
  return image;
}

bool Real(const ArchiveDate& d) { return ValidCalendarDate(d.year, d.month, d.day); }
bool Real(const ArchiveTime& t) { return Real(t.date) && t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60; }
}  // namespace

TEST(ArchiveRecordsRobust, AnyWordsGiveRealDatesAndKeys) {
  std::bitset<32> all;
  for (int b = 1; b <= 31; ++b) all.set(std::size_t(b));
  for (std::uint32_t seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE(seed);
    // Seed 0 fills with zeros, seed 1 with 0xFFFF, the others with random words.
    const std::optional<std::uint16_t> value =
        seed == 0 ? std::optional<std::uint16_t>(0) : seed == 1 ? std::optional<std::uint16_t>(0xFFFF) : std::nullopt;
    PlantDataImage image = Filled(seed, value);
    if (seed % 2 == 0) {  // half of them with a clock that can be
      // Days stop at 28, so the date exists in every month. Seed 2 gives 3 March 2002, 02:02, as
      // the year word counts from 1900.
      image.SetWord(2, 13, 1 + seed % 28);
      image.SetWord(2, 14, 1 + seed % 12);
      image.SetWord(2, 15, 100 + seed);
      image.SetWord(2, 16, seed % 24);
      image.SetWord(2, 17, seed % 60);
    }
    const ArchiveRecords r = RecordsOfSequence(image, all);
    // It is all or nothing here: no rows if the clock can't be read or anything was undatable, and
    // at least one row otherwise.
    EXPECT_EQ(r.Empty(), r.undatable > 0 || !LoggerTimeOf(image));
    for (const SampleRow& s : r.samples) ASSERT_TRUE(Real(s.date) && s.index >= 0 && s.index < 144);
    for (const DayRow& d : r.days) ASSERT_TRUE(Real(d.date));
    for (const MonthRow& m : r.months) ASSERT_TRUE(m.month >= 1 && m.month <= 12 && m.year >= 1998 && m.year <= 2118);
    for (const InverterRow& i : r.inverters) ASSERT_TRUE(Real(i.date) && i.inverter >= 1 && i.inverter <= 48);
    for (const MinuteRow& m : r.minutes) ASSERT_TRUE(Real(m.time) && m.inverter >= 1 && m.inverter <= 48);
    // A full sequence counts as 30 blocks although 31 bits are set.
    for (const CycleRow& c : r.cycles) ASSERT_TRUE(Real(c.time) && c.blocks == 30);
    for (const SettingsRow& s : r.settings) ASSERT_TRUE(Real(s.date));
  }
}
