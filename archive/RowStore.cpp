#include "RowStore.h"

#include <QStringList>
#include <map>
#include <set>

#include "ArchiveConnection.h"
#include "ArchiveKeys.h"
#include "ArchiveSchema.h"

using namespace ArchiveKeys;

namespace {
// INSERT of one row that updates the row of the same key instead, and only
// when a value differs, so writing the same data again changes nothing.
QString Upsert(const QString& table, const QStringList& keys, const QStringList& values) {
  QStringList set, differs;
  for (const QString& v : values) {
    set << QStringLiteral("%1 = excluded.%1").arg(v);
    differs << QStringLiteral("%1.%2 IS DISTINCT FROM excluded.%2").arg(table, v);
  }
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5 WHERE %6")
      .arg(table, (keys + values).join(QStringLiteral(", ")),
           QStringList(keys.size() + values.size(), QStringLiteral("?")).join(QStringLiteral(", ")),
           keys.join(QStringLiteral(", ")), set.join(QStringLiteral(", ")), differs.join(QStringLiteral(" OR ")));
}

// Minute rows: the inverters a sequence did not bring keep their values.
QString MinuteUpsert() {
  QStringList differs;
  for (int k = 1; k <= kArchiveInverters; ++k)
    differs << QStringLiteral("minutes.p%1 IS DISTINCT FROM COALESCE(excluded.p%1, minutes.p%1)").arg(k);
  return QStringLiteral("INSERT INTO minutes (plant, stamp, %1) VALUES (?, ?, %2) ON CONFLICT (plant, stamp) "
                        "DO UPDATE SET %3 WHERE %4")
      .arg(MinuteColumns(QStringLiteral("p%1")),
           QStringList(kArchiveInverters, QStringLiteral("?")).join(QStringLiteral(", ")),
           MinuteColumns(QStringLiteral("p%1 = COALESCE(excluded.p%1, minutes.p%1)")),
           differs.join(QStringLiteral(" OR ")));
}
}  // namespace

void WriteArchiveRows(ArchiveConnection& conn, const QString& plant, const ArchiveRecords& r) {
  static const QString plants = QStringLiteral("INSERT INTO plants (plant) VALUES (?) ON CONFLICT (plant) DO NOTHING");
  static const QString samples = Upsert(QStringLiteral("samples"), {"plant", "day", "idx"}, {"power_w", "irradiation_w_m2"});
  static const QString days = Upsert(QStringLiteral("days"), {"plant", "day"}, {"energy_wh"});
  static const QString months = Upsert(QStringLiteral("months"), {"plant", "month"}, {"energy_wh"});
  static const QString inverters =
      Upsert(QStringLiteral("inverters"), {"plant", "day", "inverter"}, {"power_w", "today_wh", "year_wh"});
  static const QString minuteRows = MinuteUpsert();
  static const QString cycles = Upsert(QStringLiteral("cycles"), {"plant", "stamp"}, {"power_w", "today_wh", "blocks"});
  static const QString settings = Upsert(QStringLiteral("settings"), {"plant", "day", "word"}, {"value"});
  static const QString alerts = Upsert(QStringLiteral("alerts"), {"plant", "stamp", "subject"}, {"problem"});

  conn.Exec(plants, {plant});
  std::set<ArchiveDate> sampleDays;
  for (const SampleRow& s : r.samples) {
    conn.Exec(samples, {plant, DateKey(s.date), s.index, Value(s.powerW), Optional(s.irradiationWm2)});
    sampleDays.insert(s.date);
  }
  for (const ArchiveDate& d : sampleDays) conn.Exec(IrradiationDayUpdate(), {plant, DateKey(d)});
  for (const DayRow& d : r.days) conn.Exec(days, {plant, DateKey(d.date), Wh(d.energyKwh)});
  for (const MonthRow& m : r.months) conn.Exec(months, {plant, MonthKey(m.year, m.month), Wh(m.energyKwh)});
  for (const InverterRow& i : r.inverters)
    conn.Exec(inverters, {plant, DateKey(i.date), i.inverter, Value(i.powerW), Wh(i.todayKwh), Wh(i.yearKwh)});
  std::map<ArchiveTime, QVariantList> minutes;
  for (const MinuteRow& m : r.minutes) {
    if (m.inverter < 1 || m.inverter > kArchiveInverters) continue;
    auto [it, fresh] = minutes.try_emplace(m.time);
    if (fresh) {
      it->second << plant << TimeKey(m.time);
      for (int k = 0; k < kArchiveInverters; ++k) it->second << NoValue();
    }
    it->second[1 + m.inverter] = Value(m.powerW);
  }
  for (const auto& [time, values] : minutes) conn.Exec(minuteRows, values);
  for (const CycleRow& c : r.cycles)
    conn.Exec(cycles, {plant, TimeKey(c.time), Optional(c.powerW), OptionalWh(c.todayKwh), c.blocks});
  for (const SettingsRow& s : r.settings)
    for (const auto& [word, value] : s.words) conn.Exec(settings, {plant, DateKey(s.date), word, qlonglong(value)});
  for (const AlertRow& a : r.alerts) conn.Exec(alerts, {plant, TimeKey(a.time), Text(a.subject), a.problem ? 1 : 0});
}
