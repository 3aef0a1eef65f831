#include "RowStore.h"

#include <QStringList>
#include <map>
#include <set>

#include "ArchiveConnection.h"
#include "ArchiveKeys.h"
#include "ArchiveTables.h"

using namespace ArchiveKeys;

namespace {
using Table = UpsertTable;

Table MakeTable(QString name, QStringList keys, QStringList values) {
  Table t{std::move(name), std::move(keys), std::move(values), {}, {}, {}};
  QStringList s, d;
  for (const QString& v : t.values) {
    s << QStringLiteral("%1 = excluded.%1").arg(v);
    d << QStringLiteral("%1.%2 IS DISTINCT FROM excluded.%2").arg(t.name, v);
  }
  t.set = s.join(QStringLiteral(", "));
  t.differs = d.join(QStringLiteral(" OR "));
  return t;
}

// Minute rows of inverters 1..n (the columns after stay as they are): the
// inverters a sequence did not bring keep their values.
Table MinuteTable(int n) {
  QStringList powers, set, differs;
  for (int k = 1; k <= n; ++k) {
    powers << QStringLiteral("p%1").arg(k);
    set << QStringLiteral("p%1 = COALESCE(excluded.p%1, minutes.p%1)").arg(k);
    differs << QStringLiteral("minutes.p%1 IS DISTINCT FROM COALESCE(excluded.p%1, minutes.p%1)").arg(k);
  }
  Table t = MakeTable(QStringLiteral("minutes"), {QStringLiteral("plant_id"), QStringLiteral("stamp")}, powers);
  t.set = set.join(QStringLiteral(", "));
  t.differs = differs.join(QStringLiteral(" OR "));
  return t;
}

// Rows of one table by key. A later row of a key replaces the earlier one, as
// writing them one after the other would; one statement must not name a key
// twice (PostgreSQL refuses to update a row twice in one command).
template <class Key = qint64>
class Rows {
 public:
  explicit Rows(const Table& table) : table_(table) {}
  // `key` orders the rows as the table's key does.
  void Put(const Key& key, QVariantList values) { rows_.insert_or_assign(key, std::move(values)); }
  // The row of `key`; made by `fresh` when there is none yet.
  template <class Fresh>
  QVariantList& Row(const Key& key, Fresh&& fresh) {
    auto it = rows_.find(key);
    if (it == rows_.end()) it = rows_.emplace(key, fresh()).first;
    return it->second;
  }
  // A few multi-row statements, in key order (so two writers of the same
  // plant lock its rows in the same order). `fresh`: the rows are expected to be new.
  void Write(ArchiveConnection& c, bool fresh = false) const {
    std::vector<const QVariantList*> rows;
    rows.reserve(rows_.size());
    for (const auto& [key, row] : rows_) rows.push_back(&row);
    c.Dialect().WriteRows(c, table_, rows, fresh);
  }

 private:
  const Table& table_;
  std::map<Key, QVariantList> rows_;
};

// Keys as numbers in the order of the table's key: a date, a date and a
// number below 100000, a minute.
qint64 KeyOf(const ArchiveDate& d) { return qint64(d.year) * 10000 + d.month * 100 + d.day; }
qint64 KeyOf(const ArchiveDate& d, int n) { return KeyOf(d) * 100000 + n; }
qint64 KeyOf(const ArchiveTime& t) { return KeyOf(t.date) * 10000 + t.hour * 100 + t.minute; }
}  // namespace

qlonglong ArchivePlantId(ArchiveConnection& conn, const QString& plant) {
  conn.Exec(QStringLiteral("INSERT INTO plants (plant) VALUES (?) ON CONFLICT (plant) DO NOTHING"), {plant});
  QSqlQuery q = conn.Run(QStringLiteral("SELECT id FROM plants WHERE plant = ?"), {plant});
  if (!q.next()) {
    // Row-level security hides another role's plant of this name.
    const QString why = QStringLiteral("die Anlage \"%1\" gehört nicht zu dieser Anmeldung").arg(plant);
    throw ArchiveFailure{QSqlError(QString(), why, QSqlError::StatementError), QStringLiteral("plants")};
  }
  return q.value(0).toLongLong();
}

std::set<int> ArchiveMonthsOf(const ArchiveRecords& r) {
  std::set<int> months;
  for (const SampleRow& s : r.samples) months.insert(MonthNumber(s.date.year, s.date.month));
  for (const MinuteRow& m : r.minutes) months.insert(MonthNumber(m.time.date.year, m.time.date.month));
  return months;
}

void WriteArchiveRows(ArchiveConnection& conn, qlonglong plant, const ArchiveRecords& r, bool fresh) {
  // Per thread: each table keeps the statements it made.
  static thread_local const QStringList plantDay{QStringLiteral("plant_id"), QStringLiteral("day")};
  static thread_local const QStringList plantStamp{QStringLiteral("plant_id"), QStringLiteral("stamp")};
  static thread_local const Table samplesTable = MakeTable(QStringLiteral("samples"), plantDay + QStringList{QStringLiteral("idx")},
                                  {QStringLiteral("power_w"), QStringLiteral("irradiation_w_m2")});
  static thread_local const Table daysTable = MakeTable(QStringLiteral("days"), plantDay, {QStringLiteral("energy_wh")});
  static thread_local const Table monthsTable = MakeTable(QStringLiteral("months"), {QStringLiteral("plant_id"), QStringLiteral("month")},
                                 {QStringLiteral("energy_wh")});
  static thread_local const Table invertersTable = MakeTable(QStringLiteral("inverters"), plantDay + QStringList{QStringLiteral("inverter")},
                                    {QStringLiteral("power_w"), QStringLiteral("today_wh"), QStringLiteral("year_wh")});
  static thread_local std::map<int, Table> minuteTables;  // by the highest inverter written
  static thread_local const Table cyclesTable = MakeTable(QStringLiteral("cycles"), plantStamp,
                                 {QStringLiteral("power_w"), QStringLiteral("today_wh"), QStringLiteral("blocks")});
  static thread_local const Table settingsTable = MakeTable(QStringLiteral("settings"), plantDay + QStringList{QStringLiteral("word")},
                                   {QStringLiteral("value")});
  static thread_local const Table alertsTable = MakeTable(QStringLiteral("alerts"), plantStamp + QStringList{QStringLiteral("subject")},
                                 {QStringLiteral("problem")});

  Rows samples(samplesTable);
  std::set<QString> sampleDays;
  for (const SampleRow& s : r.samples) {
    const QString day = DateKey(s.date);
    samples.Put(KeyOf(s.date, s.index), {plant, day, s.index, Value(s.powerW), Optional(s.irradiationWm2)});
    sampleDays.insert(day);
  }
  Rows days(daysTable);
  std::set<QString> energyDays;
  for (const DayRow& d : r.days) {
    days.Put(KeyOf(d.date), {plant, DateKey(d.date), Wh(d.energyKwh)});
    energyDays.insert(DateKey(d.date));
  }
  Rows months(monthsTable);
  for (const MonthRow& m : r.months) {
    const QString month = MonthKey(m.year, m.month);
    months.Put(qint64(m.year) * 100 + m.month, {plant, month, Wh(m.energyKwh)});
  }
  Rows inverters(invertersTable);
  std::set<QString> inverterDays;
  for (const InverterRow& i : r.inverters) {
    const QString day = DateKey(i.date);
    inverterDays.insert(day);
    inverters.Put(KeyOf(i.date, i.inverter), {plant, day, i.inverter, Value(i.powerW), Wh(i.todayKwh), Wh(i.yearKwh)});
  }
  int highest = 1;
  for (const MinuteRow& m : r.minutes)
    if (m.inverter <= kArchiveInverters) highest = std::max(highest, m.inverter);
  const Table& minutesTable = minuteTables.try_emplace(highest, MinuteTable(highest)).first->second;
  Rows minutes(minutesTable);
  for (const MinuteRow& m : r.minutes) {
    if (m.inverter < 1 || m.inverter > kArchiveInverters) continue;
    QVariantList& row = minutes.Row(KeyOf(m.time), [&] {
      QVariantList fresh{plant, TimeKey(m.time)};
      for (int k = 0; k < highest; ++k) fresh << NoValue();
      return fresh;
    });
    row[1 + m.inverter] = Value(m.powerW);
  }
  Rows cycles(cyclesTable);
  for (const CycleRow& c : r.cycles) {
    cycles.Put(KeyOf(c.time), {plant, TimeKey(c.time), Optional(c.powerW), OptionalWh(c.todayKwh), c.blocks});
  }
  Rows settings(settingsTable);
  std::set<QString> settingsDays;
  for (const SettingsRow& s : r.settings) {
    const QString day = DateKey(s.date);
    settingsDays.insert(day);
    for (const auto& [word, value] : s.words) settings.Put(KeyOf(s.date, word), {plant, day, word, qlonglong(value)});
  }
  Rows<std::pair<qint64, QString>> alerts(alertsTable);
  for (const AlertRow& a : r.alerts) {
    const QString subject = Text(a.subject);
    alerts.Put({KeyOf(a.time), subject}, {plant, TimeKey(a.time), subject, a.problem ? 1 : 0});
  }

  // The minute-by-minute tables hold nearly all rows; days and months are rewritten every day.
  for (const Rows<>* rows : {&samples, &minutes, &cycles}) rows->Write(conn, fresh);
  for (const Rows<>* rows : {&days, &months, &inverters, &settings}) rows->Write(conn);
  alerts.Write(conn);
  // The sums of the days whose rows were written, a few hundred days a statement.
  for (const auto& [sum, written] : {std::pair{DaySum::Irradiation, &sampleDays}, std::pair{DaySum::Inverters, &inverterDays},
                                     std::pair{DaySum::Energy, &energyDays}, std::pair{DaySum::Settings, &settingsDays}}) {
    QVariantList dayValues;
    const DaySum kind = sum;  // a structured binding cannot be captured before C++20's fix in every compiler
    const auto sums = [&] {
      if (dayValues.isEmpty()) return;
      conn.Exec(DaySumUpdate(kind, int(dayValues.size())), QVariantList{plant} + dayValues);
      dayValues.clear();
    };
    for (const QString& day : *written) {
      dayValues << day;
      if (dayValues.size() == 500) sums();
    }
    sums();
  }
}
