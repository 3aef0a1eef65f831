/*
 * Fills an empty image from a day's rows: first the clock words, then the day ring, daily and
 * monthly tables, inverter values and minute ring, and last the settings. Each step works out a
 * slot from the row's date, number or stamp, skips rows that fall outside its table, and divides
 * the stored W or Wh down to the word's coarser unit. The time in rows.at sets both the clock and
 * the minute ring, so it has to be the one the minutes were read for.
 */
#include "DayRebuilder.h"

#include "ArchiveKeys.h"
#include "PlantLayout.h"

using namespace PlantLayout;
using namespace ArchiveKeys;

namespace {
// "YYYY-MM-DDTHH:MM" back into its parts; false for anything else.
bool ParseTime(const QString& text, ArchiveTime& t) {
  const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
  if (text.size() != 16 || !d.isValid() || text[10] != QLatin1Char('T')) return false;
  t = {ToArchive(d), text.mid(11, 2).toInt(), text.mid(14, 2).toInt()};
  return true;
}
}  // namespace

ArchiveTime RebuildTime(const QDate& day, const std::optional<QString>& newestCycle) {
  ArchiveTime at{ToArchive(day), 23, 59};
  // The result can be ignored because ParseTime writes to its target only after its checks have
  // passed; otherwise 23:59 stands.
  if (newestCycle) ParseTime(*newestCycle, at);
  return at;
}

std::map<QString, int> MinuteRingSlots(const ArchiveTime& at) {
  std::map<QString, int> slotOfTime;
  // Turns slot to time around, so that a stored stamp can be looked up directly for its slot.
  for (int s = 0; s < kMinuteSlots; ++s) slotOfTime[TimeKey(MinuteRingTime(at, s))] = s;
  return slotOfTime;
}

PlantDataImage RebuildDayImage(const ArchivedDayRows& rows) {
  PlantDataImage image;
  const ArchiveTime& at = rows.at;
  const QDate& day = rows.day;
  const auto set = [&image](WordAt w, std::uint32_t value) { image.SetWord(w.block, w.word, value); };
  set(kLoggerDay, std::uint32_t(at.date.day));
  set(kLoggerMonth, std::uint32_t(at.date.month));
  set(kLoggerYear, std::uint32_t(at.date.year - 1900));
  set(kLoggerHour, std::uint32_t(at.hour));
  set(kLoggerMinute, std::uint32_t(at.minute));

  // The day ring: D - 2, D - 1 and D in slots 0, 1 and 2.
  set(kDayRingPosition, 2);
  for (const ArchivedDayRows::Sample& s : rows.samples) {
    // For D = 10 June, a sample of 8 June is 2 days back and lands in slot 0. Older days come out
    // negative and later ones above 2, and both are skipped.
    const int slot = 2 - int(s.day.daysTo(day));
    if (slot < 0 || slot > 2 || s.index < 0 || s.index >= kSamplesPerDay) continue;
    const long at16 = DayPowerIndex(slot, s.index);
    // Integer division drops the remainder: 12345 W is stored as 123.
    image.SetWord(BlockOf16(at16), WordOf16(at16), std::uint32_t(s.powerW / 100));
    if (s.irradiationWm2) {
      const long irr = DayIrradiationIndex(slot, s.index);
      image.SetWord(BlockOf16(irr), WordOf16(irr), std::uint32_t(*s.irradiationWm2));
    }
  }

  // The daily table of the year up to D.
  for (const ArchivedDayRows::Day& d : rows.days) {
    if (!d.day.isValid()) continue;
    const long at16 = kDailyEnergyTable + DailyEntryOf(d.day.month(), d.day.day());
    image.SetWord(BlockOf16(at16), WordOf16(at16), std::uint32_t(d.energyWh / 100));
  }

  // The monthly table from the recording start to D's month (D's own entry
  // is a settings word), as the archive keeps it.
  const auto& settings = rows.settings;
  const auto setting = [&settings](WordAt w) { return settings.find(SettingsKey(w)); };
  const auto count = setting(kMonthCount);
  const auto startYear = setting(kRecordingStartYear);
  const auto startMonth = setting(kRecordingStartMonth);
  const long first = RecordingStartEntry(startMonth != settings.end() ? startMonth->second : 0);
  // Without a count and start year in range a month cannot be placed, and the monthly table is
  // left at 0. The upper limit on the count also keeps e within the table.
  if (count != settings.end() && startYear != settings.end() && count->second >= 1 && count->second <= kMonthlyEntries &&
      startYear->second <= 99) {
    for (const ArchivedDayRows::Month& m : rows.months) {
      // With start year 15, "2017-03" gives (2 + kRecordingStartYearSlot) * 12 + 2, as January is
      // month 0 of its year.
      const long e = (m.month.left(4).toLong() - 2000 - long(startYear->second) + kRecordingStartYearSlot) * 12 +
                     m.month.mid(5, 2).toLong() - 1;
      if (e < first || e >= long(count->second)) continue;
      const long at16 = kMonthlyEnergyTable + e;
      image.SetWord(BlockOf16(at16), WordOf16(at16), std::uint32_t(m.energyWh / 1000));
    }
  }

  // The inverters' last values of D.
  for (const ArchivedDayRows::Inverter& i : rows.inverters) {
    const int k = i.inverter;
    if (k < 1 || k > kCounters) continue;
    image.Area32[std::size_t(CounterPowerSlot(k))] = std::uint32_t(i.powerW / 100);
    image.Area32[std::size_t(CounterDayEnergySlot(k))] = std::uint32_t(i.todayWh / 10);
    const std::uint32_t year = std::uint32_t(i.yearWh / 10);
    // The year's energy needs 32 bits and is split over two 16-bit words, high one first: 12345670
    // Wh becomes 1234567, stored as 18 and 54919.
    image.Area16[std::size_t(CounterYearEnergyHigh(k))] = std::uint16_t(year >> 16);
    image.Area16[std::size_t(CounterYearEnergyHigh(k) + 1)] = std::uint16_t(year);
  }

  // The minute ring of the hour before the last cycle.
  const std::map<QString, int> slotOfTime = MinuteRingSlots(at);
  for (const ArchivedDayRows::Minute& m : rows.minutes) {
    const auto slot = slotOfTime.find(m.stamp);
    // Stamps outside the ring's times are dropped; readings that are missing leave their word at
    // 0.
    if (slot == slotOfTime.end()) continue;
    for (int k = 1; k <= kArchiveInverters; ++k)
      if (m.powerW[std::size_t(k - 1)])
        image.Area16B[std::size_t(CounterMinuteIndex(k, slot->second))] =
            std::uint16_t(*m.powerW[std::size_t(k - 1)] / 100);
  }
  // Settings go in last so that they win over a word computed above, such as D's own month entry.
  // Key 1207 means block 12, word 7.
  for (const auto& [word, value] : settings) image.SetWord(word / 100, word % 100, value);
  return image;
}
