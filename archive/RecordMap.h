#pragma once
// Archive rows by key: a later row replaces an earlier one with the same key
// (settings word by word). The writer keeps what waits for the archive here;
// the store keeps what it wrote last, to leave unchanged rows alone.

#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "ArchiveRecords.h"

class RecordMap final {
 public:
  void Add(const ArchiveRecords& records);
  ArchiveRecords Rows() const;
  // The rows of `records` this map does not hold with the same values.
  ArchiveRecords Changed(const ArchiveRecords& records) const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Keeps at most `limit` rows, dropping the oldest first (minute and sample
  // rows before the others).
  void DropOldest(std::size_t limit);
  void Clear() { *this = RecordMap{}; }

 private:
  std::map<std::pair<ArchiveDate, int>, SampleRow> samples_;
  std::map<ArchiveDate, DayRow> days_;
  std::map<std::pair<int, int>, MonthRow> months_;
  std::map<std::pair<ArchiveDate, int>, InverterRow> inverters_;
  std::map<std::pair<ArchiveTime, int>, MinuteRow> minutes_;
  std::map<ArchiveTime, CycleRow> cycles_;
  std::map<std::pair<ArchiveDate, int>, std::uint32_t> settings_;
  std::map<std::pair<ArchiveTime, std::string>, AlertRow> alerts_;
};
