/*
 * Turns the words of one block sequence into archive rows, taking table words only from blocks
 * that arrived. RecordsOfSequence first needs block 2 and a valid logger time, without which no
 * row is made; then it writes the cycle row, and only with block 5 the rest. The Add functions
 * read through the small Sequence class, check the blocks of the table words they use and append
 * to one ArchiveRecords. Append joins such results later.
 */
#include "ArchiveRecords.h"

#include <array>
#include <iterator>

#include "PlantLayout.h"

namespace {
using namespace PlantLayout;
constexpr int kRecordKinds = 7;  // samples, days, months, inverters, minutes, cycles, settings

// The settings words, as block * 100 + word (the current month's table entry is added).
constexpr std::array<WordAt, 15> kSettingsWords{
    kMaxPowerToday, kMonthCount, kDeviatingCounter, kTodayIrradiation, kModuleTemperature,
    kYesterdayEnergy, kDayBeforeEnergy, kTariff, kWholeDayFlag, kRecordingStartMonth,
    kRecordingStartYear, kCounterCount, kRatedPower, kSensorFlag, kYearIrradiation};

// The words of one block sequence and which of them arrived whole.
class Sequence {
 public:
  Sequence(const PlantDataImage& image, std::bitset<32> received) : image_(image), received_(received) {}
  // The range comes first, since bitset::test throws from 32 on.
  bool Has(int block) const { return block >= 1 && block <= 31 && received_.test(std::size_t(block)); }
  // Linear word 967 lies in block 5 + 9 = 14.
  bool HasLinear16(long index) const { return Has(5 + int(index / 100)); }
  bool HasLinear16B(long index) const { return Has(22 + int(index / 100)); }
  bool HasSlot32(long slot) const { return Has(2 + int(slot / 100)); }
  const PlantDataImage& image() const { return image_; }

 private:
  const PlantDataImage& image_;
  std::bitset<32> received_;
};

int DataBlocks(std::bitset<32> received) {
  int n = 0;
  // Block 1 is left out, so a full sequence counts 30.
  for (int b = 2; b <= 31; ++b) n += received.test(std::size_t(b)) ? 1 : 0;
  return n;
}

void AddSamples(const Sequence& seq, const ArchiveTime& now, ArchiveRecords& out) {
  const PlantDataImage& image = seq.image();
  const int ring = DayRingSlot(image);
  const bool sensor = HasSensor(image);
  struct Day {
    int slot;
    int daysBack;
    int lastIndex;
  };
  // At 13:47 this is 827 / 10 = 82, so today's samples run from 0 to 82, the ten minutes in
  // progress included.
  const int running = (60 * now.hour + now.minute) / 10;
  const Day days[] = {{DaySlotBefore(ring, 2), 2, kSamplesPerDay - 1},
                      {DaySlotBefore(ring, 1), 1, kSamplesPerDay - 1},
                      {ring, 0, running}};
  for (const Day& d : days) {
    const ArchiveDate date = ShiftDays(now.date, -d.daysBack);
    for (int i = 0; i <= d.lastIndex; ++i) {
      const long power = DayPowerIndex(d.slot, i);
      const long irradiation = DayIrradiationIndex(d.slot, i);
      // With a sensor both words must have arrived; otherwise the row would claim that no
      // irradiation was measured.
      if (!seq.HasLinear16(power) || (sensor && !seq.HasLinear16(irradiation))) continue;
      // Words are in 0.1 kW: 53 becomes 5300 W.
      SampleRow row{date, i, std::int64_t(image.Linear16(power)) * 100, std::nullopt};
      if (sensor) row.irradiationWm2 = image.Linear16(irradiation);
      out.samples.push_back(row);
    }
  }
}

void AddDayRows(const Sequence& seq, const ArchiveTime& now, ArchiveRecords& out) {
  const int year = now.date.year;
  for (int month = 1; month <= now.date.month; ++month) {
    // The current month ends today, as later entries cannot belong to this year yet. On 3 March,
    // March gives three rows.
    const int last = month == now.date.month ? now.date.day : DaysInMonth(year, month);
    for (int day = 1; day <= last; ++day) {
      const long entry = DailyEntryOf(month, day);
      if (!seq.HasLinear16(kDailyEnergyTable + entry)) continue;
      out.days.push_back({{year, month, day}, DailyEnergyEntry(seq.image(), entry) * 0.1});
    }
  }
}

void AddMonths(const Sequence& seq, ArchiveRecords& out) {
  const PlantDataImage& image = seq.image();
  const std::uint32_t count = MonthCount(image);
  const std::uint32_t startYear = WordOf(image, kRecordingStartYear);
  // A count outside the table or a start year above 99 leaves no usable range or date, so no month
  // is archived.
  if (count == 0 || count > kMonthlyEntries || startYear > 99) return;
  for (long e = RecordingStartEntry(WordOf(image, kRecordingStartMonth)); e < long(count); ++e) {
    if (!seq.HasLinear16(kMonthlyEnergyTable + e)) continue;
    const EntryMonth month = MonthOfEntry(startYear, e);
    out.months.push_back({month.year, month.month, double(MonthlyEnergyEntry(image, e))});
  }
}

void AddInverters(const Sequence& seq, const ArchiveTime& now, ArchiveRecords& out) {
  const PlantDataImage& image = seq.image();
  for (int k = 1; k <= ConfiguredCounters(image); ++k) {
    const long high = CounterYearEnergyHigh(k);
    // All four places or no row: the year's energy spans two words that may lie in different
    // blocks, and one half alone would give a wrong number.
    if (!seq.HasSlot32(CounterPowerSlot(k)) || !seq.HasSlot32(CounterDayEnergySlot(k)) ||
        !seq.HasLinear16(high) || !seq.HasLinear16(high + 1))
      continue;
    out.inverters.push_back({now.date, k, std::int64_t(CounterPower(image, k)) * 100,
                             CounterDayEnergy(image, k) * 0.01, CounterYearEnergyOf(image, k) * 0.01});
  }
}

void AddMinutes(const Sequence& seq, const ArchiveTime& now, ArchiveRecords& out) {
  const PlantDataImage& image = seq.image();
  for (int s = 0; s < kMinuteSlots; ++s) {
    const ArchiveTime t = MinuteRingTime(now, s);
    for (int k = 1; k <= ConfiguredCounters(image); ++k) {
      // Checked per counter, as the ring spans blocks: by 20 (k - 1) + s counter 6 begins at word
      // 100, in block 23.
      if (!seq.HasLinear16B(CounterMinuteIndex(k, s))) continue;
      out.minutes.push_back({t, k, std::int64_t(CounterMinutePower(image, k, s)) * 100});
    }
  }
}

void AddSettings(const Sequence& seq, const ArchiveTime& now, ArchiveRecords& out) {
  const PlantDataImage& image = seq.image();
  SettingsRow row{now.date, {}};
  for (const WordAt at : kSettingsWords)
    if (seq.Has(at.block)) row.words.emplace_back(SettingsKey(at), WordOf(image, at));
  const std::uint32_t count = MonthCount(image);
  if (count >= 1 && count <= kMonthlyEntries) {
    // The current month's entry. With the table at 1333, a count of 30 gives 1362, which is block
    // 18, word 62; that block is checked on its own.
    const long index = kMonthlyEnergyTable + long(count) - 1;
    if (seq.HasLinear16(index))
      row.words.emplace_back(SettingsKey({BlockOf16(index), WordOf16(index)}), image.Linear16(index));
  }
  if (!row.words.empty()) out.settings.push_back(std::move(row));
}
}  // namespace

// Moves the rows over, so `more` is to be dropped afterwards. A new kind of row needs a line here
// and in RowCount, or it is lost or not counted.
void ArchiveRecords::Append(ArchiveRecords&& more) {
  const auto append = [](auto& into, auto& from) {
    into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  };
  append(samples, more.samples);
  append(days, more.days);
  append(months, more.months);
  append(inverters, more.inverters);
  append(minutes, more.minutes);
  append(cycles, more.cycles);
  append(settings, more.settings);
  append(alerts, more.alerts);
  undatable += more.undatable;
}

bool ArchiveRecords::Empty() const { return RowCount() == 0; }

std::size_t ArchiveRecords::RowCount() const {
  std::size_t n = samples.size() + days.size() + months.size() + inverters.size() + minutes.size() +
                  cycles.size() + alerts.size();
  // A settings row counts as many as it has words. undatable is not counted, so Empty can be true
  // while it is set.
  for (const SettingsRow& s : settings) n += s.words.size();
  return n;
}

ArchiveRecords RecordsOfSequence(const PlantDataImage& image, std::bitset<32> received) {
  ArchiveRecords out;
  const Sequence seq(image, received);
  // Without block 2 there is no time to read, and not even undatable is raised.
  if (!seq.Has(2)) return out;
  const std::optional<ArchiveTime> now = LoggerTimeOf(image);
  if (!now) {
    // Tells how many kinds were given up: with block 5 all seven, without it only the cycle.
    out.undatable = seq.Has(5) ? kRecordKinds : 1;
    return out;
  }
  CycleRow cycle{*now, std::nullopt, std::nullopt, DataBlocks(received)};
  if (seq.Has(3) && seq.Has(4)) {
    cycle.powerW = PlantPower(image) * 100;
    cycle.todayKwh = TodayEnergy(image) * 0.01;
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
