#pragma once
// What one block sequence adds to the plant's history: the image of the plant
// data after the sequence, and which blocks it received, turned into rows.
// Pure code: no database, no clock. Everything is dated by the logger.

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PlantData.h"

// A calendar date and a minute of the day, as the logger gives them.
struct ArchiveDate {
  int year = 2000, month = 1, day = 1;
  auto operator<=>(const ArchiveDate&) const = default;
};
struct ArchiveTime {
  ArchiveDate date;
  int hour = 0, minute = 0;
  auto operator<=>(const ArchiveTime&) const = default;
};

struct SampleRow {    // key: date, index 0..143
  ArchiveDate date;
  int index = 0;
  std::int64_t powerW = 0;
  std::optional<std::int64_t> irradiationWm2;  // empty without a sensor
};
struct DayRow {       // key: date
  ArchiveDate date;
  double energyKwh = 0;
};
struct MonthRow {     // key: year, month
  int year = 0, month = 0;
  double energyKwh = 0;
};
struct InverterRow {  // key: date, inverter
  ArchiveDate date;
  int inverter = 0;
  std::int64_t powerW = 0;
  double todayKwh = 0, yearKwh = 0;
};
struct MinuteRow {    // key: time, inverter
  ArchiveTime time;
  int inverter = 0;
  std::int64_t powerW = 0;
};
struct CycleRow {     // key: time
  ArchiveTime time;
  std::optional<std::int64_t> powerW;     // empty when block 3 or 4 was missed
  std::optional<double> todayKwh;         // likewise
  int blocks = 0;                         // data blocks received, of 30
};
struct AlertRow {     // key: time, subject; a problem flag that changed (written by the service)
  ArchiveTime time;
  std::string subject;  // "logger" or "inverter_<k>"
  bool problem = false;
};
struct SettingsRow {  // key: date; the single words only the settings hold
  ArchiveDate date;
  std::vector<std::pair<int, std::uint32_t>> words;  // (block * 100 + word, value)
};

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
};

// Rows of one block sequence. `received` has bit b set for each block b that
// arrived whole in this sequence.
ArchiveRecords RecordsOfSequence(const PlantDataImage& image, std::bitset<32> received);
