/*
 * Reads one plant's rows through a shared connection and turns them into dates, energies and
 * counts for the performance figures. The methods stand alone, except that Days builds on Settings
 * and takes the newest cycle from its caller, which NewestCycle can supply. Date ranges include
 * both ends, while times of a day are selected from its own key up to, but not including, the next
 * day's key. Where a missing value matters, it is kept apart from zero as an empty optional. The
 * site is the one result held between calls.
 */
#include "PlantRows.h"

#include <QSqlQuery>
#include <QStringList>

#include "ArchiveConnection.h"
#include "ArchiveKeys.h"
#include "ArchiveTables.h"
#include "PlantName.h"

using namespace ArchiveKeys;

namespace {
// Keeps NULL apart from 0: toLongLong alone would give 0 for both, and a day without a sum would
// look like a day that yielded nothing.
std::optional<std::int64_t> Number(const QSqlQuery& q, int i) {
  const QVariant v = q.value(i);
  return v.isNull() ? std::nullopt : std::optional<std::int64_t>(v.toLongLong());
}
}  // namespace

PlantRows::PlantRows(ArchiveConnection& c, QString plant) : c_(c), plant_(std::move(plant)) {}

// A name that fails ValidPlantName is reported as missing without asking the archive.
void PlantRows::CheckPlant() {
  if (!ValidPlantName(plant_)) throw PlantMissing{};
  QSqlQuery q = c_.Read(QStringLiteral("SELECT 1 FROM plants WHERE plant = ?"), {plant_});
  if (!q.next()) throw PlantMissing{};
}

// MAX without rows still gives one row, holding NULL, so the null test is what detects a plant
// without cycles. With `upTo` the bound is the start of the following day: for 31 May, stamps
// before 1 June count, so a cycle late that evening is included.
std::optional<ArchiveTime> PlantRows::NewestCycle(std::optional<ArchiveDate> upTo) {
  QSqlQuery q = upTo ? c_.Read(QStringLiteral("SELECT CAST(MAX(stamp) AS TEXT) FROM cycles WHERE " ARCHIVE_PLANT_IS " AND stamp < ?"),
                               {plant_, NextDayKey(*upTo)})
                     : c_.Read(QStringLiteral("SELECT CAST(MAX(stamp) AS TEXT) FROM cycles WHERE " ARCHIVE_PLANT_IS), {plant_});
  if (!q.next() || q.value(0).isNull()) return std::nullopt;
  return ParseTime(q.value(0).toString());
}

// Takes the earlier of two firsts. With days records from 5 March and samples from 2 March the
// result is 2 March; if one kind is lacking, the other decides. Rows of day_sums without samples
// are left out, as they may hold inverter sums alone.
std::optional<ArchiveDate> PlantRows::FirstDay() {
  QSqlQuery q = c_.Read(QStringLiteral("SELECT MIN(day) FROM days WHERE " ARCHIVE_PLANT_IS), {plant_});
  std::optional<ArchiveDate> first;
  if (q.next() && !q.value(0).isNull()) first = ParseDate(q.value(0).toString());
  QSqlQuery s = c_.Read(QStringLiteral("SELECT MIN(day) FROM day_sums WHERE " ARCHIVE_PLANT_IS " AND samples IS NOT NULL"),
                        {plant_});
  if (s.next() && !s.value(0).isNull())
    if (const auto d = ParseDate(s.value(0).toString()); d && (!first || *d < *first)) first = d;
  return first;
}

// Looks at days records alone, so a plant with nothing but samples has a first day but no last
// one.
std::optional<ArchiveDate> PlantRows::LastDay() {
  QSqlQuery q = c_.Read(QStringLiteral("SELECT MAX(day) FROM days WHERE " ARCHIVE_PLANT_IS), {plant_});
  if (!q.next() || q.value(0).isNull()) return std::nullopt;
  return ParseDate(q.value(0).toString());
}

// The outer optional of `site_` says whether the site was read, the inner one whether the plant
// has one, so a plant without a site is not looked up again either. After a throw nothing is
// remembered and the next call reads anew. A failed read also ends as SiteInvalid, because
// ReadPlantSite turns ArchiveFailure into a message. The returned reference points into this
// object.
const std::optional<PlantSite>& PlantRows::Site() {
  if (!site_) {
    QString why;
    auto site = ReadPlantSite(c_, plant_, &why);
    if (!site) throw SiteInvalid{why};
    site_ = *site;
  }
  return *site_;
}

// Gives the word's whole history, not a range, so a caller can find the value in force on a day
// from an earlier row.
std::vector<SettingsRow> PlantRows::Settings(int word) {
  std::vector<SettingsRow> rows;
  QSqlQuery q = c_.Read(QStringLiteral("SELECT day, value FROM settings WHERE " ARCHIVE_PLANT_IS " AND word = ? ORDER BY day"),
                        {plant_, word});
  // The value is read as 64 bits before it is narrowed: a word such as 4000000000 fits 32 unsigned
  // bits but not a signed int.
  while (q.next())
    if (const auto d = ParseDate(q.value(0).toString()))
      rows.push_back(SettingsRow{*d, {{word, std::uint32_t(q.value(1).toLongLong())}}});
  return rows;
}

// Holds just the days that have a row of their own; a value set before `from` is not carried into
// the range.
std::map<ArchiveDate, std::uint32_t> PlantRows::SettingOver(int word, const ArchiveDate& from, const ArchiveDate& to) {
  std::map<ArchiveDate, std::uint32_t> values;
  QSqlQuery q = c_.Read(QStringLiteral("SELECT day, value FROM settings WHERE " ARCHIVE_PLANT_IS " AND word = ? AND day >= ? AND day <= ?"),
                        {plant_, word, DateKey(from), DateKey(to)});
  while (q.next())
    if (const auto d = ParseDate(q.value(0).toString())) values[*d] = std::uint32_t(q.value(1).toLongLong());
  return values;
}

// Merges three reads by day: inverter sums are set aside first, days records then take them over,
// and samples are added last. The order matters, because taking over the inverter sums replaces
// the day's whole entry. The settings histories are returned whole, not cut to the range.
PlantDayRows PlantRows::Days(const ArchiveDate& from, const ArchiveDate& to, const std::optional<ArchiveTime>& newest) {
  PlantDayRows out;
  out.newest = newest;
  std::map<ArchiveDate, SummedDay> days;
  // Creates the day on first use and sets its date, so a day known from samples alone is dated
  // too.
  const auto at = [&](const ArchiveDate& d) -> SummedDay& {
    SummedDay& day = days[d];
    day.date = d;
    return day;
  };
  std::map<ArchiveDate, SummedDay> inverters;  // joined to the days with a days record
  const QString fromKey = DateKey(from), toKey = DateKey(to);
  out.counts = Settings(SettingsKey(PlantLayout::kCounterCount));
  {
    QSqlQuery q = c_.Read(QStringLiteral("SELECT day, inverter_wh, inverters, lowest, highest FROM day_sums "
                                         "WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ? AND inverters IS NOT NULL"),
                          {plant_, fromKey, toKey});
    while (q.next())
      if (const auto d = ParseDate(q.value(0).toString()))
        inverters[*d] = SummedDay{*d, {}, Number(q, 1), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt(), {}, {}};
  }
  {
    QSqlQuery q = c_.Read(QStringLiteral("SELECT day, energy_wh FROM days WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ?"),
                          {plant_, fromKey, toKey});
    while (q.next()) {
      const auto d = ParseDate(q.value(0).toString());
      if (!d) continue;
      // Copies the whole entry, so it has to come before the energy is set and before the samples
      // are added; later it would wipe them.
      if (const auto i = inverters.find(*d); i != inverters.end()) days[*d] = i->second;
      at(*d).energyWh = q.value(1).toLongLong();
    }
  }
  {
    // A day with samples but no days record gets its own entry here, with no energy and an
    // inverter count of 0, even if inverter sums were found for it.
    QSqlQuery q = c_.Read(QStringLiteral("SELECT day, samples, sum_w_m2 FROM day_sums "
                                         "WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ? AND samples IS NOT NULL"),
                          {plant_, fromKey, toKey});
    while (q.next())
      if (const auto d = ParseDate(q.value(0).toString())) {
        SummedDay& day = at(*d);
        day.samples = Number(q, 1);
        day.sumWm2 = Number(q, 2);
      }
  }
  // Today is the date of the newest cycle, not the clock's date. Without a cycle, or with today
  // outside the range, todaySamples and todayKwh stay empty.
  const std::optional<ArchiveDate> today = newest ? std::optional(newest->date) : std::nullopt;
  if (today && *today >= from && *today <= to) {
    // The power of these samples is not read; the 0 below just fills its field.
    QSqlQuery q = c_.Read(QStringLiteral("SELECT idx, irradiation_w_m2 FROM samples WHERE " ARCHIVE_PLANT_IS " AND day = ?"),
                          {plant_, DateKey(*today)});
    while (q.next()) out.todaySamples.push_back(SampleRow{*today, q.value(0).toInt(), 0, Number(q, 1)});
    // Cycles without an energy are passed over, so a last cycle holding NULL yields to the one
    // before it. 12345 Wh becomes 12.345 kWh.
    QSqlQuery e = c_.Read(QStringLiteral("SELECT today_wh FROM cycles WHERE " ARCHIVE_PLANT_IS " AND stamp >= ? AND stamp < ? "
                                         "AND today_wh IS NOT NULL ORDER BY stamp DESC LIMIT 1"),
                          {plant_, DateKey(*today), NextDayKey(*today)});
    if (e.next()) out.todayKwh = e.value(0).toLongLong() / 1000.0;
  }
  // The map is sorted by date, which gives `days` its promised order.
  for (auto& [date, day] : days) out.days.push_back(day);
  out.rated = Settings(SettingsKey(PlantLayout::kRatedPower));
  return out;
}

// The rows come in no promised order, and their irradiation is left empty because it is not read.
std::vector<SampleRow> PlantRows::PowerSamples(const ArchiveDate& from, const ArchiveDate& to) {
  std::vector<SampleRow> out;
  QSqlQuery q = c_.Read(QStringLiteral("SELECT day, idx, power_w FROM samples WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ?"),
                        {plant_, DateKey(from), DateKey(to)});
  while (q.next())
    if (const auto d = ParseDate(q.value(0).toString()))
      out.push_back(SampleRow{*d, q.value(1).toInt(), q.value(2).toLongLong(), std::nullopt});
  return out;
}

std::map<ArchiveDate, std::map<int, double>> PlantRows::InverterEnergies(const ArchiveDate& from, const ArchiveDate& to) {
  std::map<ArchiveDate, std::map<int, double>> energies;
  QSqlQuery q = c_.Read(QStringLiteral("SELECT day, inverter, today_wh FROM inverters "
                                       "WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ?"),
                        {plant_, DateKey(from), DateKey(to)});
  while (q.next()) {
    const auto d = ParseDate(q.value(0).toString());
    const int k = q.value(1).toInt();
    // Rows with an unreadable date or a number outside 1 to kArchiveInverters are dropped. A day
    // left without a valid row has no entry at all.
    if (d && k >= 1 && k <= kArchiveInverters) energies[*d][k] = q.value(2).toLongLong() / 1000.0;
  }
  return energies;
}

// Unlike today's energy in Days, a last cycle without a value is not passed over: the result is
// then none, not an older power.
std::optional<std::int64_t> PlantRows::LastCyclePower(const ArchiveDate& day) {
  QSqlQuery q = c_.Read(QStringLiteral("SELECT power_w FROM cycles WHERE " ARCHIVE_PLANT_IS " AND stamp >= ? AND stamp < ? "
                                       "ORDER BY stamp DESC LIMIT 1"),
                        {plant_, DateKey(day), NextDayKey(day)});
  if (!q.next()) return std::nullopt;
  return Number(q, 0);
}

// Builds the statement for n = floors.size() inverters, so at least one floor is needed. For n = 2
// the inner part selects p1, p2 and p1 + p2 as t. With floors 200 and 400, a minute of p1 = 300
// and p2 = 0 has t = 300: it adds (1, 1) for inverter 1 and (0, 0) for inverter 2.
std::optional<std::vector<std::pair<int, int>>> PlantRows::MinuteCounts(const ArchiveDate& day,
                                                                        const std::vector<std::int64_t>& floors) {
  const int n = int(floors.size());
  QStringList columns, counted, whole;
  // The values follow the placeholders in the finished text: the inner SELECT with plant and day
  // bounds comes first, then the floors, twice per inverter.
  QVariantList values{plant_, DateKey(day), NextDayKey(day)};
  for (int k = 1; k <= n; ++k) {
    columns << QStringLiteral("p%1").arg(k);
    counted << QStringLiteral("SUM(CASE WHEN t >= ? THEN 1 ELSE 0 END), "
                              "SUM(CASE WHEN t >= ? AND p%1 > 0 THEN 1 ELSE 0 END)").arg(k);
    // A single NULL would make the whole sum t NULL, so minutes lacking a value are excluded for
    // all n inverters.
    whole << QStringLiteral("p%1 IS NOT NULL").arg(k);
    values << qlonglong(floors[std::size_t(k - 1)]) << qlonglong(floors[std::size_t(k - 1)]);
  }
  // Materialized: else the sum is worked out again for every comparison, 2n times a row.
  QSqlQuery q = c_.Read(QStringLiteral("WITH m AS MATERIALIZED (SELECT %2, %3 AS t FROM minutes "
                                       "WHERE " ARCHIVE_PLANT_IS " AND stamp >= ? AND stamp < ? AND %4) SELECT %1 FROM m")
                            .arg(counted.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")),
                                 columns.join(QStringLiteral(" + ")), whole.join(QStringLiteral(" AND "))),
                        values);
  // The sums give one row even for a day without minutes; their NULLs read as 0, so such a day
  // yields n pairs of zeros, not an empty optional.
  if (!q.next()) return std::nullopt;
  std::vector<std::pair<int, int>> out;
  // Inverter k + 1 has its two counts side by side, in columns 2k and 2k + 1.
  for (int k = 0; k < n; ++k) out.emplace_back(q.value(2 * k).toInt(), q.value(2 * k + 1).toInt());
  return out;
}
