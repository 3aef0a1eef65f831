#pragma once
// What one block sequence adds to the plant's history: the image of the plant
// data after the sequence, and which blocks it received, turned into rows.
// Pure code: no database, no clock. Everything is dated by the logger.

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Calendar.h"
#include "PlantData.h"
#include "PlantFigures.h"
#include "PlantLayout.h"

// A calendar date and a minute of the day, as the logger gives them.
using ArchiveDate = CalendarDate;
using ArchiveTime = CalendarTime;
// What dated rows are summed by in a report.
enum class PerformancePeriod { Day, Month, Year };

struct SampleRow {    // key: date, index 0..143
  ArchiveDate date;
  int index = 0;
  std::int64_t powerW = 0;
  std::optional<std::int64_t> irradiationWm2;  // empty without a sensor
  bool operator==(const SampleRow&) const = default;
};
struct DayRow {       // key: date
  ArchiveDate date;
  double energyKwh = 0;
  bool operator==(const DayRow&) const = default;
};
struct MonthRow {     // key: year, month
  int year = 0, month = 0;
  double energyKwh = 0;
  bool operator==(const MonthRow&) const = default;
};
struct InverterRow {  // key: date, inverter
  ArchiveDate date;
  int inverter = 0;
  std::int64_t powerW = 0;
  double todayKwh = 0, yearKwh = 0;
  bool operator==(const InverterRow&) const = default;
};
struct MinuteRow {    // key: time, inverter
  ArchiveTime time;
  int inverter = 0;
  std::int64_t powerW = 0;
  bool operator==(const MinuteRow&) const = default;
};
struct CycleRow {     // key: time
  ArchiveTime time;
  std::optional<std::int64_t> powerW;     // empty when block 3 or 4 was missed
  std::optional<double> todayKwh;         // likewise
  int blocks = 0;                         // data blocks received, of 30
  bool operator==(const CycleRow&) const = default;
};
struct AlertRow {     // key: time, subject; a problem flag that changed (written by the service)
  ArchiveTime time;
  std::string subject;  // "logger" or "inverter_<k>"
  bool problem = false;
  bool operator==(const AlertRow&) const = default;
};
struct SettingsRow {  // key: date; the single words only the settings hold
  ArchiveDate date;
  std::vector<std::pair<int, std::uint32_t>> words;  // (SettingsKey, value)
  bool operator==(const SettingsRow&) const = default;
};
// The key a settings word is kept under: block * 100 + word.
constexpr int SettingsKey(PlantLayout::WordAt at) { return at.block * 100 + at.word; }

struct ArchiveRecords {
  std::vector<SampleRow> samples;
  std::vector<DayRow> days;
  std::vector<MonthRow> months;
  std::vector<InverterRow> inverters;
  std::vector<MinuteRow> minutes;
  std::vector<CycleRow> cycles;
  std::vector<SettingsRow> settings;
  std::vector<AlertRow> alerts;
  int undatable = 0;  // records left out because the logger's date or clock cannot be

  bool Empty() const;
  std::size_t RowCount() const;  // settings count one row per word
  // Adds `more`'s rows after these (several days written in one batch).
  void Append(ArchiveRecords&& more);
};

// Rows of one block sequence. `received` has bit b set for each block b that
// arrived whole in this sequence.
// Without block 2 nothing can be dated, so nothing is written (the link's
// health counts the missed block). With block 2 but a date or clock that
// cannot be, nothing is written and `undatable` counts the records left out.
ArchiveRecords RecordsOfSequence(const PlantDataImage& image, std::bitset<32> received);

// "YYYY-MM-DD" and "YYYY-MM-DDTHH:MM".
inline std::string ArchiveDateText(const ArchiveDate& date) { return CalendarDateText(date); }
inline std::string ArchiveTimeText(const ArchiveTime& time) { return CalendarTimeText(time); }
