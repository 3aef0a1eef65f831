/*
 * Holds archive rows in memory, one map per kind, with the latest version of each row under its
 * key. Add merges a batch, Changed picks from a batch what differs from the held rows, Rows turns
 * the maps back into records, and DropOldest bounds their number. Settings are held word by word
 * and regrouped by date on the way out.
 */
#include "RecordMap.h"

namespace {
// The keys decide which rows count as the same; two alerts with one time and subject are one row.
// Keys start with the date or time, so the front of a map is its oldest entry.
std::pair<ArchiveDate, int> KeyOf(const SampleRow& r) { return {r.date, r.index}; }
ArchiveDate KeyOf(const DayRow& r) { return r.date; }
std::pair<int, int> KeyOf(const MonthRow& r) { return {r.year, r.month}; }
std::pair<ArchiveDate, int> KeyOf(const InverterRow& r) { return {r.date, r.inverter}; }
std::pair<ArchiveTime, int> KeyOf(const MinuteRow& r) { return {r.time, r.inverter}; }
ArchiveTime KeyOf(const CycleRow& r) { return r.time; }
std::pair<ArchiveTime, std::string> KeyOf(const AlertRow& r) { return {r.time, r.subject}; }

// A later row replaces an earlier one with the same key, also within one batch.
template <class Map, class Row>
void Put(Map& map, const std::vector<Row>& rows) {
  for (const Row& r : rows) map.insert_or_assign(KeyOf(r), r);
}

// Compares the whole row, so one with a known key but another value is passed on. Rows are
// compared with the map, not with each other.
template <class Map, class Row>
void PutChanged(const Map& map, const std::vector<Row>& rows, std::vector<Row>& out) {
  for (const Row& r : rows) {
    const auto it = map.find(KeyOf(r));
    if (it == map.end() || !(it->second == r)) out.push_back(r);
  }
}

template <class Map>
void AppendValues(const Map& map, auto& out) {
  for (const auto& [key, row] : map) out.push_back(row);
}

// `excess` is shared by the successive calls: what one map cannot give up is left for the next.
template <class Map>
void DropFront(Map& map, std::size_t& excess) {
  while (excess > 0 && !map.empty()) {
    map.erase(map.begin());
    --excess;
  }
}
}  // namespace

void RecordMap::Add(const ArchiveRecords& records) {
  Put(samples_, records.samples);
  Put(days_, records.days);
  Put(months_, records.months);
  Put(inverters_, records.inverters);
  Put(minutes_, records.minutes);
  Put(cycles_, records.cycles);
  Put(alerts_, records.alerts);
  for (const SettingsRow& s : records.settings)
    for (const auto& [word, value] : s.words) settings_.insert_or_assign(std::pair{s.date, word}, value);
}

ArchiveRecords RecordMap::Rows() const {
  ArchiveRecords out;
  AppendValues(samples_, out.samples);
  AppendValues(days_, out.days);
  AppendValues(months_, out.months);
  AppendValues(inverters_, out.inverters);
  AppendValues(minutes_, out.minutes);
  AppendValues(cycles_, out.cycles);
  AppendValues(alerts_, out.alerts);
  for (const auto& [key, value] : settings_) {
    // Relies on the keys being sorted by date first: words 3 and 7 of 1 May and word 3 of 2 May
    // become two rows, the first with two words.
    if (out.settings.empty() || out.settings.back().date != key.first) out.settings.push_back({key.first, {}});
    out.settings.back().words.emplace_back(key.second, value);
  }
  return out;
}

// Does not take the rows in; until Add is called, the same batch is reported as changed again.
// `undatable` is passed through, as the maps do not hold it.
ArchiveRecords RecordMap::Changed(const ArchiveRecords& records) const {
  ArchiveRecords out;
  out.undatable = records.undatable;
  PutChanged(samples_, records.samples, out.samples);
  PutChanged(days_, records.days, out.days);
  PutChanged(months_, records.months, out.months);
  PutChanged(inverters_, records.inverters, out.inverters);
  PutChanged(minutes_, records.minutes, out.minutes);
  PutChanged(cycles_, records.cycles, out.cycles);
  PutChanged(alerts_, records.alerts, out.alerts);
  // Compared per word: if only one of a row's words is new, the result has a row with that word
  // alone, and an unchanged row is left out.
  for (const SettingsRow& s : records.settings) {
    SettingsRow changed{s.date, {}};
    for (const auto& [word, value] : s.words) {
      const auto it = settings_.find({s.date, word});
      if (it == settings_.end() || it->second != value) changed.words.emplace_back(word, value);
    }
    if (!changed.words.empty()) out.settings.push_back(std::move(changed));
  }
  return out;
}

// Settings count per word, not per row.
std::size_t RecordMap::size() const {
  return samples_.size() + days_.size() + months_.size() + inverters_.size() + minutes_.size() + cycles_.size() +
         settings_.size() + alerts_.size();
}

// Goes by kind first and by age only within a kind. With a limit of 100 and 130 rows, 20 of them
// minutes, all minutes go, then the 10 oldest samples, and the rest stays. Alerts are the last to
// be dropped.
void RecordMap::DropOldest(std::size_t limit) {
  std::size_t excess = size() > limit ? size() - limit : 0;
  DropFront(minutes_, excess);
  DropFront(samples_, excess);
  DropFront(cycles_, excess);
  DropFront(inverters_, excess);
  DropFront(settings_, excess);
  DropFront(days_, excess);
  DropFront(months_, excess);
  DropFront(alerts_, excess);
}
