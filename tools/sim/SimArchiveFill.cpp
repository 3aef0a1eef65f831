#include "SimArchiveFill.h"

#include <algorithm>

#include "ArchiveRecords.h"
#include "ArchiveStore.h"
#include "PlantFigures.h"

namespace {
std::bitset<32> AllBlocks() {
  std::bitset<32> b;
  for (int i = 1; i <= 31; ++i) b.set(std::size_t(i));
  return b;
}
ArchiveDate DateOfDay(long long dayNumber) {
  const LoggerTime t = TimeOfMinute(dayNumber * kMinutesPerDay);
  return {t.year, t.month, t.day};
}
}  // namespace

ArchiveRecords SimulatedDayRecords(SimPlant& sim, long long dayNumber, bool first) {
  // The day's last sequence (23:59) gives what the logger's memory holds at
  // its end; the minute rows and cycles of the whole day come from its course.
  PlantDataImage image;
  sim.Fill(dayNumber * kMinutesPerDay + kMinutesPerDay - 1, image);
  ArchiveRecords last = RecordsOfSequence(image, AllBlocks());
  const ArchiveDate day = DateOfDay(dayNumber);
  const ArchiveDate before = DateOfDay(dayNumber - 1);

  ArchiveRecords out;
  // Earlier days' samples were written by their own day; yesterday's daily
  // entry and month are final only once today's sequence rewrote them.
  std::copy_if(last.samples.begin(), last.samples.end(), std::back_inserter(out.samples),
               [&](const SampleRow& s) { return s.date == day; });
  std::copy_if(last.days.begin(), last.days.end(), std::back_inserter(out.days),
               [&](const DayRow& d) { return first || d.date == day || d.date == before; });
  std::copy_if(last.months.begin(), last.months.end(), std::back_inserter(out.months), [&](const MonthRow& m) {
    return first || (m.year == day.year && m.month == day.month) || (m.year == before.year && m.month == before.month);
  });
  out.inverters = std::move(last.inverters);
  out.settings = std::move(last.settings);

  const int counters = int(WordOf(image, PlantLayout::kCounterCount));
  const std::vector<SimMinuteWords> course = sim.DayCourse(dayNumber);
  for (int m = 0; m < int(course.size()); ++m) {
    const ArchiveTime at{day, m / 60, m % 60};
    std::int64_t power = 0;
    for (int k = 1; k <= counters; ++k) power += course[std::size_t(m)].counterPower[std::size_t(k - 1)];
    out.cycles.push_back(CycleRow{at, power * 100, course[std::size_t(m)].todayEnergy * 0.01, 30});
    // The minute ring's slot at hh:3s holds the last minute of the three.
    if (m % 3 == 0)
      for (int k = 1; k <= counters; ++k)
        out.minutes.push_back(MinuteRow{at, k, std::int64_t(course[std::size_t(m + 2)].counterPower[std::size_t(k - 1)]) * 100});
  }
  return out;
}

bool FillArchive(ArchiveStore& store, const QString& name, const PlantConfig& plant, const LoggerTime& from,
                 const LoggerTime& to, QString* error) {
  SimPlant sim(plant);
  const long long first = DayNumber(from.year, from.month, from.day);
  const long long last = DayNumber(to.year, to.month, to.day);
  // A few days a transaction: far fewer commits, and a failure loses only those.
  constexpr int kDaysPerWrite = 8;
  for (long long day = first; day <= last; day += kDaysPerWrite) {
    ArchiveRecords batch;
    const long long end = std::min(last, day + kDaysPerWrite - 1);
    for (long long d = day; d <= end; ++d) {
      batch.Append(SimulatedDayRecords(sim, d, d == first));
    }
    QString why;
    if (!store.WriteNew(name, batch, &why)) {
      if (error)
        *error = QStringLiteral("%1 .. %2: %3")
                     .arg(QString::fromStdString(ArchiveDateText(DateOfDay(day))),
                          QString::fromStdString(ArchiveDateText(DateOfDay(end))), why);
      return false;
    }
  }
  return true;
}
