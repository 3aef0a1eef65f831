#include "DayRebuilder.h"

#include "ArchiveKeys.h"
#include "ArchiveLayout.h"
#include "CounterWords.h"

using namespace ArchiveLayout;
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
  if (newestCycle) ParseTime(*newestCycle, at);
  return at;
}

std::map<QString, int> MinuteRingSlots(const ArchiveTime& at) {
  std::map<QString, int> slotOfTime;
  for (int s = 0; s < kMinuteSlots; ++s) slotOfTime[TimeKey(MinuteRingTime(at, s))] = s;
  return slotOfTime;
}

PlantDataImage RebuildDayImage(const ArchivedDayRows& rows) {
  PlantDataImage image;
  const ArchiveTime& at = rows.at;
  const QDate& day = rows.day;
  image.SetWord(2, 13, std::uint32_t(at.date.day));
  image.SetWord(2, 14, std::uint32_t(at.date.month));
  image.SetWord(2, 15, std::uint32_t(at.date.year - 1900));
  image.SetWord(2, 16, std::uint32_t(at.hour));
  image.SetWord(2, 17, std::uint32_t(at.minute));

  // The day ring: D - 2, D - 1 and D in slots 0, 1 and 2.
  image.SetWord(5, 24, 2);
  for (const ArchivedDayRows::Sample& s : rows.samples) {
    const int slot = 2 - int(s.day.daysTo(day));
    if (slot < 0 || slot > 2 || s.index < 0 || s.index >= kSamplesPerDay) continue;
    const long at16 = kDayPowerSeries + long(kSamplesPerDay) * slot + s.index;
    image.SetWord(BlockOf16(at16), WordOf16(at16), std::uint32_t(s.powerW / 100));
    if (s.irradiationWm2) {
      const long irr = kDayIrradiationSeries + long(kSamplesPerDay) * slot + s.index;
      image.SetWord(BlockOf16(irr), WordOf16(irr), std::uint32_t(*s.irradiationWm2));
    }
  }

  // The daily table of the year up to D.
  for (const ArchivedDayRows::Day& d : rows.days) {
    if (!d.day.isValid()) continue;
    const long at16 = kDailyEnergyTable + kMonthStart[std::size_t(d.day.month())] + d.day.day() - 1;
    image.SetWord(BlockOf16(at16), WordOf16(at16), std::uint32_t(d.energyWh / 100));
  }

  // The monthly table from the recording start to D's month (D's own entry
  // is a settings word), as the archive keeps it.
  const auto& settings = rows.settings;
  const auto count = settings.find(224);
  const auto startYear = settings.find(536);
  const auto startMonth = settings.find(535);
  const long first = FirstArchivedMonth(startMonth != settings.end() ? startMonth->second : 0);
  if (count != settings.end() && startYear != settings.end() && count->second >= 1 && count->second <= 253 &&
      startYear->second <= 99) {
    for (const ArchivedDayRows::Month& m : rows.months) {
      const long e = (m.month.left(4).toLong() - 2000 - long(startYear->second) + 2) * 12 + m.month.mid(5, 2).toLong() - 1;
      if (e < first || e >= long(count->second)) continue;
      const long at16 = kMonthlyEnergyTable + e;
      image.SetWord(BlockOf16(at16), WordOf16(at16), std::uint32_t(m.energyWh / 1000));
    }
  }

  // The inverters' last values of D.
  for (const ArchivedDayRows::Inverter& i : rows.inverters) {
    const int k = i.inverter;
    if (k < 1 || k > kCounterWords) continue;
    image.Area32[std::size_t(CounterPowerSlot(k))] = std::uint32_t(i.powerW / 100);
    image.Area32[std::size_t(CounterDayEnergySlot(k))] = std::uint32_t(i.todayWh / 10);
    const std::uint32_t year = std::uint32_t(i.yearWh / 10);
    image.Area16[std::size_t(CounterYearEnergyHigh(k))] = std::uint16_t(year >> 16);
    image.Area16[std::size_t(CounterYearEnergyHigh(k) + 1)] = std::uint16_t(year);
  }

  // The minute ring of the hour before the last cycle.
  const std::map<QString, int> slotOfTime = MinuteRingSlots(at);
  for (const ArchivedDayRows::Minute& m : rows.minutes) {
    const auto slot = slotOfTime.find(m.stamp);
    if (slot == slotOfTime.end()) continue;
    for (int k = 1; k <= kArchiveInverters; ++k)
      if (m.powerW[std::size_t(k - 1)])
        image.Area16B[std::size_t(kMinuteSlots * (k - 1) + slot->second)] =
            std::uint16_t(*m.powerW[std::size_t(k - 1)] / 100);
  }
  for (const auto& [word, value] : settings) image.SetWord(word / 100, word % 100, value);
  return image;
}
