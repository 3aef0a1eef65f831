#include "FleetRows.h"

#include <QSqlQuery>
#include <QStringList>
#include <array>
#include <future>
#include <map>

#include "ArchiveConnection.h"
#include "ArchiveKeys.h"
#include "ArchiveTables.h"

using namespace ArchiveKeys;

namespace {
// A word's rows (one word each) where its value changes: the nearest row
// before a day, or the first after it, has the value of the first row of its run.
void AddChange(std::vector<SettingsRow>& rows, const SettingsRow& row) {
  if (rows.empty() || rows.back().words.front().second != row.words.front().second) rows.push_back(row);
}

// One day_sums row of a plant, days in ascending order.
void AddDaySum(PlantDayRows& p, const ArchiveDate& d, const DaySumValues& v) {
  if (v[kSumEnergy] || v[kSumSamples])  // a day with samples counts even without energy
    p.days.push_back(SummedDay{d, v[kSumEnergy], v[kSumInverterWh], int(v[kSumInverterRows].value_or(0)),
                               int(v[kSumLowest].value_or(0)), int(v[kSumHighest].value_or(0)), v[kSumSamples], v[kSumWm2]});
  if (v[kSumRated]) AddChange(p.rated, SettingsRow{d, {{SettingsKey(PlantLayout::kRatedPower), std::uint32_t(*v[kSumRated])}}});
  if (v[kSumCounters])
    AddChange(p.counts, SettingsRow{d, {{SettingsKey(PlantLayout::kCounterCount), std::uint32_t(*v[kSumCounters])}}});
}

// Every plant's day sums of `range`, by the plant's id.
using DaySumsByPlant = std::map<qlonglong, PlantDayRows>;
DaySumsByPlant ReadDaySums(ArchiveConnection& c, const QVariantList& range) {
  DaySumsByPlant out;
  PlantDayRows* p = nullptr;
  qlonglong id = -1;
  c.Dialect().ReadDaySums(c, range, [&](qlonglong plant, const ArchiveDate& d, const DaySumValues& v) {
    if (!p || plant != id) {
      id = plant;
      p = &out[id];
    }
    AddDaySum(*p, d, v);
  });
  return out;
}

// The day sums read on a connection of their own in a thread of their own;
// none when the server takes no further connection.
std::future<std::optional<DaySumsByPlant>> ReadDaySumsAside(const ArchiveConnection& of, const QVariantList& range) {
  return std::async(std::launch::async, [&of, range]() -> std::optional<DaySumsByPlant> {
    const std::unique_ptr<ArchiveConnection> c = ArchiveConnection::Aside(of);
    if (!c) return std::nullopt;
    const ArchiveReads reads(*c);
    c->Dialect().SetUpAside(*c);
    return ReadDaySums(*c, range);
  });
}

// The newest cycle per plant (each found through the cycles' key, not by a
// scan), with its day's newest energy.
QString FleetNewest(const SqlDialect& dialect) {
  return QStringLiteral(
             "SELECT n.id, n.plant, CAST(n.newest AS TEXT), CAST(n.upto AS TEXT), "
             "(SELECT c.today_wh FROM cycles c WHERE c.plant_id = n.id AND c.stamp >= %1 "
             "AND c.stamp <= n.newest AND c.today_wh IS NOT NULL ORDER BY c.stamp DESC LIMIT 1) "
             "FROM (SELECT p.id, p.plant, (SELECT MAX(c.stamp) FROM cycles c WHERE c.plant_id = p.id) AS newest, "
             "(SELECT MAX(c.stamp) FROM cycles c WHERE c.plant_id = p.id AND c.stamp < ?) AS upto FROM plants p) n "
             "ORDER BY n.plant")
      .arg(dialect.StampDay(QStringLiteral("n.newest")));
}

std::vector<FleetPlant> ReadFleet(ArchiveConnection& c, std::optional<ArchiveDate> date, int history) {
  std::vector<FleetPlant> plants;
  std::map<qlonglong, std::size_t> index;  // by the plant's id
  {
    QSqlQuery q = c.Read(FleetNewest(c.Dialect()), {date ? NextDayKey(*date) : kLastDateKey + QStringLiteral("T24:00")});
    while (q.next()) {
      FleetPlant p;
      p.name = q.value(1).toString();
      if (!q.value(2).isNull()) p.rows.newest = ParseTime(q.value(2).toString());
      if (!q.value(3).isNull()) p.upTo = ParseTime(q.value(3).toString());
      if (!q.value(4).isNull()) p.rows.todayKwh = q.value(4).toLongLong() / 1000.0;
      index[q.value(0).toLongLong()] = plants.size();
      plants.push_back(std::move(p));
    }
  }
  const auto plantOf = [&](qlonglong id) -> FleetPlant* {
    const auto it = index.find(id);
    return it == index.end() ? nullptr : &plants[it->second];
  };
  // The days any plant's figures need: from the earliest history to the latest date.
  std::optional<ArchiveDate> first, last;
  for (const FleetPlant& p : plants) {
    const std::optional<ArchiveDate> on = date ? date : p.rows.newest ? std::optional(p.rows.newest->date) : std::nullopt;
    if (!on) continue;
    if (!first || ShiftDays(*on, -history) < *first) first = ShiftDays(*on, -history);
    if (!last || *on > *last) last = *on;
  }
  if (!first) return plants;
  const QVariantList range{DateKey(*first), DateKey(*last)};
  // The day sums, the longest read, come on a connection of their own meanwhile where the database allows.
  std::future<std::optional<DaySumsByPlant>> daySums;
  if (c.Dialect().ReadsAside()) daySums = ReadDaySumsAside(c, range);
  const int rated = SettingsKey(PlantLayout::kRatedPower), counters = SettingsKey(PlantLayout::kCounterCount);
  // The rated power's and counter count's rows of the last day before the
  // range and of the first after it: the days' own come with their sums.
  using Edges = std::array<std::optional<SettingsRow>, 4>;  // rated before, after; counters before, after
  std::map<FleetPlant*, Edges> edges;
  {
    QStringList edge;
    for (const int word : {rated, counters})
      for (const char* side : {"< ? ORDER BY s.day DESC", "> ? ORDER BY s.day"})
        edge << QStringLiteral("(SELECT CAST(s.day AS TEXT) || ',' || CAST(s.value AS TEXT) FROM settings s "
                               "WHERE s.plant_id = p.id AND s.word = %1 AND s.day %2 LIMIT 1)")
                    .arg(word)
                    .arg(QLatin1String(side));
    QSqlQuery q = c.Read(QStringLiteral("SELECT p.id, %1 FROM plants p").arg(edge.join(QStringLiteral(", "))),
                         {DateKey(*first), DateKey(*last), DateKey(*first), DateKey(*last)});
    while (q.next()) {
      FleetPlant* p = plantOf(q.value(0).toLongLong());
      if (!p) continue;
      for (int i = 0; i < 4; ++i) {
        const QString text = q.value(i + 1).toString();
        const auto d = ParseDate(text);
        if (!d) continue;
        edges[p][std::size_t(i)] = SettingsRow{*d, {{i < 2 ? rated : counters, std::uint32_t(text.mid(11).toLongLong())}}};
      }
    }
  }
  c.Dialect().ReadNewestDaySamples(c, [&](qlonglong id, qlonglong at, std::optional<qlonglong> irradiation) {
    FleetPlant* p = plantOf(id);
    if (p && p->rows.newest)
      p->rows.todaySamples.push_back(SampleRow{p->rows.newest->date, int(at), 0, irradiation});
  });
  {
    QSqlQuery q = c.Read(QStringLiteral("SELECT plant_id, CAST(stamp AS TEXT), subject, problem FROM alerts WHERE stamp < ? "
                                        "ORDER BY plant_id, stamp"),
                         {NextDayKey(*last)});
    while (q.next())
      if (FleetPlant* p = plantOf(q.value(0).toLongLong()))
        if (const auto t = ParseTime(q.value(1).toString()))
          p->alerts.push_back({*t, {q.value(2).toString().toStdString(), q.value(3).toInt() != 0}});
  }
  // The day sums of the main connection, or of the one aside.
  std::optional<DaySumsByPlant> aside = daySums.valid() ? daySums.get() : std::nullopt;
  DaySumsByPlant sums = aside ? std::move(*aside) : ReadDaySums(c, range);
  // Each word's changes: its row before the range, the days' own, its row after.
  const auto fold = [](std::vector<SettingsRow>& into, const std::optional<SettingsRow>& before,
                       const std::vector<SettingsRow>& days, const std::optional<SettingsRow>& after) {
    if (before) AddChange(into, *before);
    for (const SettingsRow& r : days) AddChange(into, r);
    if (after) AddChange(into, *after);
  };
  for (const auto& [id, at] : index) {
    FleetPlant& p = plants[at];
    PlantDayRows read;
    if (const auto it = sums.find(id); it != sums.end()) read = std::move(it->second);
    const Edges e = edges.count(&p) ? edges[&p] : Edges{};
    p.rows.days = std::move(read.days);
    fold(p.rows.rated, e[0], read.rated, e[1]);
    fold(p.rows.counts, e[2], read.counts, e[3]);
  }
  return plants;
}
}  // namespace

std::vector<FleetPlant> ReadFleetRows(ArchiveConnection& c, std::optional<ArchiveDate> date, int history) {
  return ReadFleet(c, date, history);
}

std::vector<QString> ReadPlantNames(ArchiveConnection& c) {
  std::vector<QString> plants;
  QSqlQuery q = c.Run(QStringLiteral("SELECT plant FROM plants ORDER BY plant"));
  while (q.next()) plants.push_back(q.value(0).toString());
  return plants;
}
