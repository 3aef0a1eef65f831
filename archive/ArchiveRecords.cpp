#include "ArchiveRecords.h"

#include <array>
#include <cstdio>

#include "ArchiveLayout.h"
#include "CounterWords.h"

namespace {
using namespace ArchiveLayout;
constexpr int kRecordKinds = 7;  // samples, days, months, inverters, minutes, cycles, settings

// The settings words, as block * 100 + word (the current month's table entry is added).
constexpr std::array<int, 15> kSettingsWords{212, 224, 375, 381, 385, 501, 502, 513,
                                             520, 535, 536, 537, 538, 542, 545};

// The words of one block sequence and which of them arrived whole.
class Sequence {
 public:
  Sequence(const PlantDataImage& image, std::bitset<32> received) : image_(image), received_(received) {}
  bool Has(int block) const { return block >= 1 && block <= 31 && received_.test(std::size_t(block)); }
  bool HasLinear16(long index) const { return Has(5 + int(index / 100)); }
  bool HasLinear16B(long index) const { return Has(22 + int(index / 100)); }
  bool HasSlot32(long slot) const { return Has(2 + int(slot / 100)); }
  const PlantDataImage& image() const { return image_; }

 private:
  const PlantDataImage& image_;
  std::bitset<32> received_;
};

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 13> kDays{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[std::size_t(month)];
}

std::int64_t PlantPowerWords(const PlantDataImage& image) {
  std::int64_t sum = 0;
  for (int k = 1; k <= kCounterWords; ++k) sum += image.Slot32(CounterPowerSlot(k));
  return sum;
}

std::int32_t TodayEnergyWords(const PlantDataImage& image) {
  std::int32_t sum = 0;
  for (int k = 1; k <= kCounterWords; ++k) sum += std::int32_t(image.Slot32(CounterDayEnergySlot(k)));
  return sum;
}

int DataBlocks(std::bitset<32> received) {
  int n = 0;
  for (int b = 2; b <= 31; ++b) n += received.test(std::size_t(b)) ? 1 : 0;
  return n;
}

void AddSamples(const Sequence& seq, const ArchiveTime& now, ArchiveRecords& out) {
  const PlantDataImage& image = seq.image();
  std::uint32_t ring = image.Word(5, 24);
  if (ring > 2) ring = 0;
  const bool sensor = image.Word(5, 42) == 1;
  struct Day {
    int slot;
    int daysBack;
    int lastIndex;
  };
  const int running = (60 * now.hour + now.minute) / 10;
  const Day days[] = {{int(ring + 1) % 3, 2, kSamplesPerDay - 1},
                      {int(ring + 2) % 3, 1, kSamplesPerDay - 1},
                      {int(ring), 0, running}};
  for (const Day& d : days) {
    const ArchiveDate date = ShiftDays(now.date, -d.daysBack);
    for (int i = 0; i <= d.lastIndex; ++i) {
      const long power = kDayPowerSeries + long(kSamplesPerDay) * d.slot + i;
      const long irradiation = kDayIrradiationSeries + long(kSamplesPerDay) * d.slot + i;
      if (!seq.HasLinear16(power) || (sensor && !seq.HasLinear16(irradiation))) continue;
      SampleRow row{date, i, std::int64_t(image.Linear16(power)) * 100, std::nullopt};
      if (sensor) row.irradiationWm2 = image.Linear16(irradiation);
      out.samples.push_back(row);
    }
  }
}

void AddDayRows(const Sequence& seq, const ArchiveTime& now, ArchiveRecords& out) {
  const int year = now.date.year;
  for (int month = 1; month <= now.date.month; ++month) {
    const int last = month == now.date.month ? now.date.day : DaysInMonth(year, month);
    for (int day = 1; day <= last; ++day) {
      const long index = kDailyEnergyTable + kMonthStart[std::size_t(month)] + day - 1;
      if (!seq.HasLinear16(index)) continue;
      out.days.push_back({{year, month, day}, seq.image().Linear16(index) * 0.1});
    }
  }
}

void AddMonths(const Sequence& seq, ArchiveRecords& out) {
  const PlantDataImage& image = seq.image();
  const std::uint32_t count = image.Word(2, 24);
  const std::uint32_t startMonth = image.Word(5, 35);
  const std::uint32_t startYear = image.Word(5, 36);
  if (count == 0 || count > kMonthlyEntries || startYear > 99) return;
  for (long e = FirstArchivedMonth(startMonth); e < long(count); ++e) {
    const long index = kMonthlyEnergyTable + e;
    if (!seq.HasLinear16(index)) continue;
    const int year = 2000 + int(startYear) + int(e / 12) - 2;
    out.months.push_back({year, int(e % 12) + 1, double(image.Linear16(index))});
  }
}

int Counters(const PlantDataImage& image) {
  const std::uint32_t n = image.Word(5, 37);
  return n > std::uint32_t(kCounterWords) ? kCounterWords : int(n);
}

void AddInverters(const Sequence& seq, const ArchiveTime& now, ArchiveRecords& out) {
  const PlantDataImage& image = seq.image();
  for (int k = 1; k <= Counters(image); ++k) {
    const long high = CounterYearEnergyHigh(k);
    if (!seq.HasSlot32(CounterPowerSlot(k)) || !seq.HasSlot32(CounterDayEnergySlot(k)) ||
        !seq.HasLinear16(high) || !seq.HasLinear16(high + 1))
      continue;
    const std::uint32_t year = std::uint32_t(image.Linear16(high)) << 16 | image.Linear16(high + 1);
    out.inverters.push_back({now.date, k, std::int64_t(image.Slot32(CounterPowerSlot(k))) * 100,
                             image.Slot32(CounterDayEnergySlot(k)) * 0.01, year * 0.01});
  }
}

void AddMinutes(const Sequence& seq, const ArchiveTime& now, ArchiveRecords& out) {
  const PlantDataImage& image = seq.image();
  for (int s = 0; s < kMinuteSlots; ++s) {
    const ArchiveTime t = MinuteRingTime(now, s);
    for (int k = 1; k <= Counters(image); ++k) {
      const long index = long(kMinuteSlots) * (k - 1) + s;
      if (!seq.HasLinear16B(index)) continue;
      out.minutes.push_back({t, k, std::int64_t(image.Linear16B(index)) * 100});
    }
  }
}

void AddSettings(const Sequence& seq, const ArchiveTime& now, ArchiveRecords& out) {
  const PlantDataImage& image = seq.image();
  SettingsRow row{now.date, {}};
  for (int key : kSettingsWords)
    if (seq.Has(key / 100)) row.words.emplace_back(key, image.Word(key / 100, key % 100));
  const std::uint32_t count = image.Word(2, 24);
  if (count >= 1 && count <= kMonthlyEntries) {
    const long index = kMonthlyEnergyTable + long(count) - 1;
    if (seq.HasLinear16(index))
      row.words.emplace_back(BlockOf16(index) * 100 + WordOf16(index), image.Linear16(index));
  }
  if (!row.words.empty()) out.settings.push_back(std::move(row));
}
}  // namespace

bool ValidCalendarDate(int year, int month, int day) {
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

ArchiveDate ShiftDays(ArchiveDate date, int days) {
  for (; days < 0; ++days) {
    if (--date.day >= 1) continue;
    if (--date.month < 1) {
      date.month = 12;
      --date.year;
    }
    date.day = DaysInMonth(date.year, date.month);
  }
  for (; days > 0; --days) {
    if (++date.day <= DaysInMonth(date.year, date.month)) continue;
    date.day = 1;
    if (++date.month > 12) {
      date.month = 1;
      ++date.year;
    }
  }
  return date;
}

ArchiveTime MinuteRingTime(const ArchiveTime& now, int slot) {
  ArchiveTime t = now;
  if (slot > now.minute / 3 && --t.hour < 0) {
    t.hour = 23;
    t.date = ShiftDays(t.date, -1);
  }
  t.minute = 3 * slot;
  return t;
}

std::string ArchiveDateText(const ArchiveDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string ArchiveTimeText(const ArchiveTime& time) {
  char text[16];
  std::snprintf(text, sizeof text, "T%02d:%02d", time.hour, time.minute);
  return ArchiveDateText(time.date) + text;
}

std::optional<ArchiveTime> LoggerTimeOf(const PlantDataImage& image) {
  const std::uint32_t day = image.Word(2, 13), month = image.Word(2, 14), yearWord = image.Word(2, 15);
  const std::uint32_t hour = image.Word(2, 16), minute = image.Word(2, 17);
  if (yearWord == 0 || yearWord > 9999 - 1900 || hour > 23 || minute > 59) return std::nullopt;
  const int year = 1900 + int(yearWord);
  if (month > 12 || day > 31 || !ValidCalendarDate(year, int(month), int(day))) return std::nullopt;
  return ArchiveTime{{year, int(month), int(day)}, int(hour), int(minute)};
}

bool ArchiveRecords::Empty() const { return RowCount() == 0; }

std::size_t ArchiveRecords::RowCount() const {
  std::size_t n = samples.size() + days.size() + months.size() + inverters.size() + minutes.size() +
                  cycles.size() + alerts.size();
  for (const SettingsRow& s : settings) n += s.words.size();
  return n;
}

ArchiveRecords RecordsOfSequence(const PlantDataImage& image, std::bitset<32> received) {
  ArchiveRecords out;
  const Sequence seq(image, received);
  if (!seq.Has(2)) return out;
  const std::optional<ArchiveTime> now = LoggerTimeOf(image);
  if (!now) {
    out.undatable = seq.Has(5) ? kRecordKinds : 1;
    return out;
  }
  CycleRow cycle{*now, std::nullopt, std::nullopt, DataBlocks(received)};
  if (seq.Has(3) && seq.Has(4)) {
    cycle.powerW = PlantPowerWords(image) * 100;
    cycle.todayKwh = TodayEnergyWords(image) * 0.01;
  }
  out.cycles.push_back(cycle);
  if (!seq.Has(5)) return out;
  AddSamples(seq, *now, out);
  AddDayRows(seq, *now, out);
  AddMonths(seq, out);
  AddInverters(seq, *now, out);
  AddMinutes(seq, *now, out);
  AddSettings(seq, *now, out);
  return out;
}
