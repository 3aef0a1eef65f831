#include "ArchiveTables.h"

#include "ArchiveKeys.h"
#include "ArchiveRecords.h"
#include "SqlDialect.h"

QString MonthText(int number) { return ArchiveKeys::MonthKey(number / 12, number % 12 + 1); }

namespace {
// "samples_y2024m01": the month's text with the dash a letter, so the name needs no quotes.
QString PartitionName(const QString& table, int month) {
  return QStringLiteral("%1_y%2").arg(table, MonthText(month).replace(QLatin1Char('-'), QLatin1Char('m')));
}

// The settings words day_sums keeps and the fleet reads: the rated power and the counter count.
QString DaySumWords() {
  return QStringLiteral("%1, %2").arg(SettingsKey(PlantLayout::kRatedPower)).arg(SettingsKey(PlantLayout::kCounterCount));
}
}  // namespace

QStringList PartitionStatements(int month) {
  const QString from = MonthText(month) + QStringLiteral("-01"), to = MonthText(month + 1) + QStringLiteral("-01");
  return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 PARTITION OF samples FOR VALUES FROM ('%2') TO ('%3')")
              .arg(PartitionName(QStringLiteral("samples"), month), from, to),
          QStringLiteral("CREATE TABLE IF NOT EXISTS %1 PARTITION OF minutes FOR VALUES FROM ('%2 00:00') TO ('%3 00:00')")
              .arg(PartitionName(QStringLiteral("minutes"), month), from, to)};
}

QString DaySumStatement(DaySum sum, const QString& where) {
  struct Form {
    const char* columns;
    QString select, from;
  };
  const Form form = [&]() -> Form {
    switch (sum) {
      case DaySum::Energy:
        return {"energy_wh", QStringLiteral("energy_wh"), QStringLiteral("days")};
      case DaySum::Inverters:
        return {"inverter_wh, inverters, lowest, highest",
                QStringLiteral("SUM(today_wh), COUNT(*), MIN(inverter), MAX(inverter)"), QStringLiteral("inverters")};
      case DaySum::Irradiation:
        return {"samples, sum_w_m2", QStringLiteral("COUNT(irradiation_w_m2), SUM(irradiation_w_m2)"),
                QStringLiteral("samples")};
      case DaySum::Settings:
        break;
    }
    return {"rated, counters",
            QStringLiteral("MAX(CASE WHEN word = %1 THEN value END), MAX(CASE WHEN word = %2 THEN value END)")
                .arg(SettingsKey(PlantLayout::kRatedPower))
                .arg(SettingsKey(PlantLayout::kCounterCount)),
            QStringLiteral("settings")};
  }();
  const QString columns = QLatin1String(form.columns);
  QStringList set;
  for (const QString& c : columns.split(QStringLiteral(", "))) set << QStringLiteral("%1 = excluded.%1").arg(c);
  const QString grouped = sum == DaySum::Energy ? QString() : QStringLiteral(" GROUP BY plant_id, day");
  const QString words = sum == DaySum::Settings ? QStringLiteral(" AND word IN (%1)").arg(DaySumWords()) : QString();
  return QStringLiteral("INSERT INTO day_sums (plant_id, day, %1) SELECT plant_id, day, %2 FROM %3 WHERE %4%5%6 "
                        "ON CONFLICT (plant_id, day) DO UPDATE SET %7")
      .arg(columns, form.select, form.from, where, words, grouped, set.join(QStringLiteral(", ")));
}

QString MinuteColumns(const QString& format) {
  QStringList columns;
  for (int k = 1; k <= kArchiveInverters; ++k) columns << format.arg(k);
  return columns.join(QStringLiteral(", "));
}

QString StampText(const QString& column) { return QStringLiteral("CAST(%1 AS TEXT)").arg(column); }

QStringList ArchiveTableStatements(const SqlDialect& d) {
  struct {
    QString date, stamp, id;
  } const t{d.DateType(), d.StampType(), d.IdType()};
  const QString bySample = d.PartitionedBy(QStringLiteral("day"));
  const QString byMinute = d.PartitionedBy(QStringLiteral("stamp"));
  // A plant's rows of these tables come in time order, so its keys are
  // appended: their index pages can be filled whole.
  const QString fullPages = d.FullPages();
  QStringList statements{
      QStringLiteral("CREATE TABLE IF NOT EXISTS archive_schema (version INTEGER NOT NULL)"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS plants (id %1, plant TEXT NOT NULL UNIQUE)").arg(t.id),
      // Columns in an order that packs PostgreSQL's rows without padding.
      QStringLiteral("CREATE TABLE IF NOT EXISTS samples (plant_id INTEGER NOT NULL, day %1 NOT NULL, "
                     "idx SMALLINT NOT NULL, power_w INTEGER NOT NULL, irradiation_w_m2 INTEGER, "
                     "PRIMARY KEY (plant_id, day, idx)%3)%2")
          .arg(t.date, bySample, fullPages),
      QStringLiteral("CREATE TABLE IF NOT EXISTS days (plant_id INTEGER NOT NULL, day %1 NOT NULL, "
                     "energy_wh BIGINT NOT NULL, PRIMARY KEY (plant_id, day))")
          .arg(t.date),
      QStringLiteral("CREATE TABLE IF NOT EXISTS months (plant_id INTEGER NOT NULL, month TEXT NOT NULL, "
                     "energy_wh BIGINT NOT NULL, PRIMARY KEY (plant_id, month))"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS inverters (plant_id INTEGER NOT NULL, day %1 NOT NULL, "
                     "inverter SMALLINT NOT NULL, power_w INTEGER NOT NULL, today_wh BIGINT NOT NULL, "
                     "year_wh BIGINT NOT NULL, PRIMARY KEY (plant_id, day, inverter))")
          .arg(t.date),
      QStringLiteral("CREATE TABLE IF NOT EXISTS minutes (stamp %1 NOT NULL, plant_id INTEGER NOT NULL, %2, "
                     "PRIMARY KEY (plant_id, stamp)%4)%3")
          .arg(t.stamp, MinuteColumns(QStringLiteral("p%1 INTEGER")), byMinute, fullPages),
      QStringLiteral("CREATE TABLE IF NOT EXISTS cycles (stamp %1 NOT NULL, plant_id INTEGER NOT NULL, "
                     "blocks SMALLINT NOT NULL, power_w BIGINT, today_wh BIGINT, PRIMARY KEY (plant_id, stamp)%2)")
          .arg(t.stamp, fullPages),
      QStringLiteral("CREATE TABLE IF NOT EXISTS settings (plant_id INTEGER NOT NULL, day %1 NOT NULL, "
                     "word INTEGER NOT NULL, value BIGINT NOT NULL, PRIMARY KEY (plant_id, day, word))")
          .arg(t.date),
      QStringLiteral("CREATE TABLE IF NOT EXISTS day_sums (plant_id INTEGER NOT NULL, day %1 NOT NULL, "
                     "energy_wh BIGINT, inverter_wh BIGINT, inverters SMALLINT, lowest SMALLINT, highest SMALLINT, "
                     "samples INTEGER, sum_w_m2 BIGINT, rated BIGINT, counters BIGINT, PRIMARY KEY (plant_id, day))")
          .arg(t.date),
      // The fleet reads every plant's rated power and counter count at once: their rows alone, in key order.
      QStringLiteral("CREATE INDEX IF NOT EXISTS settings_fleet ON settings (word, plant_id, day, value) "
                     "WHERE word IN (%1)")
          .arg(DaySumWords()),
      QStringLiteral("CREATE TABLE IF NOT EXISTS alerts (stamp %1 NOT NULL, plant_id INTEGER NOT NULL, "
                     "subject TEXT NOT NULL, problem SMALLINT NOT NULL, PRIMARY KEY (plant_id, stamp, subject))")
          .arg(t.stamp),
      // Messages to the owner until they are delivered (or given up after a day), one row per
      // way of delivery; times are ms since 1970, the attachment is base64 text.
      QStringLiteral("CREATE TABLE IF NOT EXISTS outgoing (plant_id INTEGER NOT NULL, id TEXT NOT NULL, "
                     "channel TEXT NOT NULL, created_ms BIGINT NOT NULL, subject TEXT NOT NULL, body TEXT NOT NULL, "
                     "urgent INTEGER NOT NULL, tags TEXT NOT NULL, attachment_name TEXT NOT NULL, "
                     "attachment TEXT NOT NULL, attempts INTEGER NOT NULL, next_try_ms BIGINT NOT NULL, "
                     "PRIMARY KEY (plant_id, id, channel))"),
      // What the latest message of each problem said, so a restart neither repeats nor loses one.
      QStringLiteral("CREATE TABLE IF NOT EXISTS reported_problems (plant_id INTEGER NOT NULL, problem TEXT NOT NULL, "
                     "reported INTEGER NOT NULL, sent_at_ms BIGINT, PRIMARY KEY (plant_id, problem))"),
      // Where the plant's modules are and how its logger's clock relates to UTC.
      QStringLiteral("CREATE TABLE IF NOT EXISTS sites (plant_id INTEGER NOT NULL PRIMARY KEY, "
                     "latitude_deg DOUBLE PRECISION NOT NULL, longitude_deg DOUBLE PRECISION NOT NULL, "
                     "altitude_m DOUBLE PRECISION NOT NULL, tilt_deg DOUBLE PRECISION NOT NULL, "
                     "azimuth_deg DOUBLE PRECISION NOT NULL, time_zone TEXT NOT NULL, logger_dst INTEGER NOT NULL)"),
  };
  // The fleet reads some 400 days of every plant at once. A day's rows of
  // all plants are written together, so a plant's rows lie on as many pages
  // as it has days; this index holds them in key order, values included.
  if (d.CoveringIndexes())
    statements << QStringLiteral("CREATE INDEX IF NOT EXISTS day_sums_fleet ON day_sums (plant_id, day) INCLUDE (%1)")
                      .arg(QLatin1String(kDaySumValueColumns));
  return statements;
}

QString DaySumUpdate(DaySum sum, int days) {
  return DaySumStatement(sum, QStringLiteral("plant_id = ? AND day IN (%1)")
                                  .arg(QStringList(days, QStringLiteral("?")).join(QStringLiteral(", "))));
}

