#pragma once
// Rebuilding a past day's image from the archive's rows: the words the logger
// would have sent at the day's last archived cycle (23:59 when none), the
// inverse of the records of a sequence. Pure: the store reads the rows, this
// turns them into words. Every word the archive does not keep stays 0.

#include <QDate>
#include <QString>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "ArchiveRecords.h"
#include "ArchiveTables.h"
#include "PlantData.h"

// The rows of a day D as the tables hold them (integer W and Wh).
struct ArchivedDayRows {
  struct Sample {
    QDate day;  // D - 2 .. D
    int index = 0;
    qlonglong powerW = 0;
    std::optional<qlonglong> irradiationWm2;
  };
  struct Day {
    QDate day;  // 1 January of D's year .. D
    qlonglong energyWh = 0;
  };
  struct Month {
    QString month;  // "YYYY-MM", up to D's month
    qlonglong energyWh = 0;
  };
  struct Inverter {
    int inverter = 0;
    qlonglong powerW = 0, todayWh = 0, yearWh = 0;
  };
  struct Minute {
    QString stamp;  // "YYYY-MM-DDTHH:MM"
    std::array<std::optional<qlonglong>, kArchiveInverters> powerW;
  };

  QDate day;                              // D
  ArchiveTime at;                         // RebuildTime of D
  std::map<int, std::uint32_t> settings;  // block * 100 + word -> value
  std::vector<Sample> samples;
  std::vector<Day> days;
  std::vector<Month> months;
  std::vector<Inverter> inverters;
  std::vector<Minute> minutes;            // the hour before `at`
};

// The logger time the image of `day` shows: the newest archived cycle of the
// day ("YYYY-MM-DDTHH:MM"), else 23:59.
ArchiveTime RebuildTime(const QDate& day, const std::optional<QString>& newestCycle);
// The minute ring's times at `at` and their slots, keyed as the minutes table keys them.
std::map<QString, int> MinuteRingSlots(const ArchiveTime& at);

PlantDataImage RebuildDayImage(const ArchivedDayRows& rows);
