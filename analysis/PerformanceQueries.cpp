#include "PerformanceQueries.h"

#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <limits>
#include <map>
#include <memory>

#include <QSqlError>

#include "PlantLayout.h"
#include "ArchiveKeys.h"
#include "ArchiveSchema.h"
#include "ArchiveStore.h"
#include "ClearDays.h"
#include "PlantSites.h"

using PlantLayout::kSamplesPerDay;

namespace {
constexpr int kHistoryBefore = 90;           // days the inverters' normal shares learn from
constexpr int kProblemHistory = 400;         // days the plant problem is followed back

struct NoPlant {};
struct BadSite {
  QString why;
};
// Read-only statements with bound values, each prepared once (on PostgreSQL
// a prepare is a round trip of its own); throws ArchiveFailure. A statement's
// rows are read before it runs again.
class Connection final {
 public:
  explicit Connection(QSqlDatabase db) : db_(std::move(db)) {}
  QSqlQuery Run(const QString& sql, const QVariantList& values = {}) {
    auto& q = prepared_[sql];
    if (!q) {
      q = std::make_unique<QSqlQuery>(db_);
      q->setForwardOnly(true);
      if (!q->prepare(sql)) {
        const QSqlError e = q->lastError();
        q.reset();
        throw ArchiveFailure{e, sql};
      }
    }
    for (int i = 0; i < values.size(); ++i) q->bindValue(i, values[i]);
    if (!q->exec()) throw ArchiveFailure{q->lastError(), sql};
    return *q;
  }
  const QSqlDatabase& Database() const { return db_; }

 private:
  QSqlDatabase db_;
  std::map<QString, std::unique_ptr<QSqlQuery>> prepared_;
};

using ArchiveKeys::DateKey;

// "YYYY-MM-DD" (the start of a key) as a date; read by hand, as thousands are read at once.
std::optional<ArchiveDate> ParseDate(const QString& key) {
  if (key.size() < 10 || key[4] != QLatin1Char('-') || key[7] != QLatin1Char('-')) return std::nullopt;
  const auto number = [&](int from, int count) {
    int v = 0;
    for (int i = from; i < from + count; ++i) {
      const char16_t c = key[i].unicode();
      if (c < u'0' || c > u'9') return -1;
      v = 10 * v + (c - u'0');
    }
    return v;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (!ValidCalendarDate(year, month, day)) return std::nullopt;
  return ArchiveDate{year, month, day};
}
std::optional<ArchiveTime> ParseTime(const QString& text) {
  const QString key = StampKey(text);
  const auto date = ParseDate(key);
  if (!date || key.size() != 16) return std::nullopt;
  bool hourOk = false, minuteOk = false;
  const int hour = key.mid(11, 2).toInt(&hourOk);
  const int minute = key.mid(14, 2).toInt(&minuteOk);
  if (!hourOk || !minuteOk) return std::nullopt;
  return ArchiveTime{*date, hour, minute};
}
// The key of the day after `d`, to bound times of a day: stamp >= d and < next.
QString NextDayKey(const ArchiveDate& d) { return DateKey(ShiftDays(d, 1)); }

// The settings rows of one word, in date order.
std::vector<SettingsRow> SettingsOf(Connection& c, const QString& plant, int word) {
  std::vector<SettingsRow> rows;
  QSqlQuery q = c.Run(QStringLiteral("SELECT day, value FROM settings WHERE " ARCHIVE_PLANT_IS " AND word = ? ORDER BY day"),
                      {plant, word});
  while (q.next())
    if (const auto d = ParseDate(q.value(0).toString()))
      rows.push_back(SettingsRow{*d, {{word, std::uint32_t(q.value(1).toLongLong())}}});
  return rows;
}

// The value of `word` on a day: its own row, else the nearest before, else the first after.
std::optional<std::uint32_t> SettingOn(const std::vector<SettingsRow>& rows, const ArchiveDate& day) {
  std::optional<std::uint32_t> found;
  for (const SettingsRow& r : rows) {
    if (r.date > day && found) break;
    found = r.words.front().second;
    if (r.date > day) break;
  }
  return found;
}

// The figures of the days of `inputs`, each with its rated power.
std::vector<DayPerformance> DaysOf(std::map<ArchiveDate, PerformanceDayInput>& inputs,
                                   const std::vector<SettingsRow>& rated) {
  std::vector<DayPerformance> out;
  out.reserve(inputs.size());
  for (auto& [date, in] : inputs) {
    in.ratedKwp = RatedPowerOn(rated, date);
    out.push_back(PerformanceOfDay(in));
  }
  return out;
}

class Reader final {
 public:
  Reader(Connection& c, const QString& plant) : c_(c), plant_(plant) {}

  void CheckPlant() {
    if (!ValidPlantName(plant_)) throw NoPlant{};
    QSqlQuery q = c_.Run(QStringLiteral("SELECT 1 FROM plants WHERE plant = ?"), {plant_});
    if (!q.next()) throw NoPlant{};
  }

  // The newest cycle up to the end of `upTo` (any when none).
  std::optional<ArchiveTime> NewestCycle(std::optional<ArchiveDate> upTo = std::nullopt) {
    QSqlQuery q = upTo ? c_.Run(QStringLiteral("SELECT CAST(MAX(stamp) AS TEXT) FROM cycles WHERE " ARCHIVE_PLANT_IS " AND stamp < ?"),
                                {plant_, NextDayKey(*upTo)})
                       : c_.Run(QStringLiteral("SELECT CAST(MAX(stamp) AS TEXT) FROM cycles WHERE " ARCHIVE_PLANT_IS), {plant_});
    if (!q.next() || q.value(0).isNull()) return std::nullopt;
    return ParseTime(q.value(0).toString());
  }

  std::optional<ArchiveDate> FirstDay() {
    QSqlQuery q = c_.Run(QStringLiteral("SELECT MIN(day) FROM days WHERE " ARCHIVE_PLANT_IS), {plant_});
    std::optional<ArchiveDate> first;
    if (q.next() && !q.value(0).isNull()) first = ParseDate(q.value(0).toString());
    QSqlQuery s = c_.Run(QStringLiteral("SELECT MIN(day) FROM day_sums WHERE " ARCHIVE_PLANT_IS " AND samples IS NOT NULL"),
                         {plant_});
    if (s.next() && !s.value(0).isNull())
      if (const auto d = ParseDate(s.value(0).toString()); d && (!first || *d < *first)) first = d;
    return first;
  }

  std::optional<ArchiveDate> LastDay() {
    QSqlQuery q = c_.Run(QStringLiteral("SELECT MAX(day) FROM days WHERE " ARCHIVE_PLANT_IS), {plant_});
    if (!q.next() || q.value(0).isNull()) return std::nullopt;
    return ParseDate(q.value(0).toString());
  }

  // The plant's site, read once; throws BadSite for a row that cannot be.
  const std::optional<PlantSite>& Site() {
    if (!site_) {
      QString why;
      auto site = ReadPlantSite(c_.Database(), plant_, &why);
      if (!site) throw BadSite{why};
      site_ = *site;
    }
    return *site_;
  }

  // The days of [from, to] that have a days row, an irradiation row or are
  // `today`; with a site, the ended ones are judged against the clear sky
  // (with `onlyWithoutSensor`, only when no day has a sensor's ratio: the
  // judgements that need the clear sky only then skip its cost).
  std::vector<DayPerformance> Days(const ArchiveDate& from, const ArchiveDate& to,
                                   const std::optional<ArchiveTime>& newest,
                                   std::vector<ClearSkyDay>* skyDays = nullptr, bool onlyWithoutSensor = false) {
    std::vector<DayPerformance> days = DaysWithoutSky(from, to, newest);
    const bool sensor = std::any_of(days.begin(), days.end(),
                                    [](const DayPerformance& d) { return d.performanceRatio.has_value(); });
    if (Site() && !(onlyWithoutSensor && sensor)) {
      std::vector<ClearSkyDay> sky = ClearSkyDays(days, *Site(), newest);
      std::size_t j = 0;
      for (DayPerformance& d : days) {
        while (j < sky.size() && sky[j].date < d.date) ++j;
        if (j == sky.size() || sky[j].date != d.date) continue;
        d.clear = sky[j].clear;
        d.clearSkyRatio = sky[j].ratio;
      }
      if (skyDays) *skyDays = std::move(sky);
    }
    return days;
  }

  // The ended days among `days` that have power samples, against the clear sky of `site`.
  std::vector<ClearSkyDay> ClearSkyDays(const std::vector<DayPerformance>& days, const PlantSite& site,
                                        const std::optional<ArchiveTime>& newest) {
    std::vector<ClearSkyDay> out;
    if (days.empty()) return out;
    std::map<ArchiveDate, DayPowerSamples> power;
    QSqlQuery q = c_.Run(QStringLiteral("SELECT day, idx, power_w FROM samples WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ?"),
                         {plant_, DateKey(days.front().date), DateKey(days.back().date)});
    while (q.next()) {
      const auto d = ParseDate(q.value(0).toString());
      const int index = q.value(1).toInt();
      if (d && index >= 0 && index < kSamplesPerDay) power[*d][std::size_t(index)] = q.value(2).toDouble();
    }
    for (const DayPerformance& d : days) {
      if (newest && !(d.date < newest->date)) continue;
      const auto samples = power.find(d.date);
      if (samples == power.end()) continue;
      out.push_back(ClearSkyDayOf(d.date, ClearSkyOfSiteDay(site, d.date), samples->second, d.energyKwh, d.ratedKwp));
    }
    return out;
  }

  std::vector<DayPerformance> DaysWithoutSky(const ArchiveDate& from, const ArchiveDate& to,
                                             const std::optional<ArchiveTime>& newest) {
    std::map<ArchiveDate, PerformanceDayInput> inputs;
    const auto at = [&](const ArchiveDate& d) -> PerformanceDayInput& {
      auto& in = inputs[d];
      in.date = d;
      return in;
    };
    const QString fromKey = DateKey(from), toKey = DateKey(to);
    {
      const std::map<ArchiveDate, InvertersTotal> totals = InvertersTotals(fromKey, toKey);
      QSqlQuery q = c_.Run(QStringLiteral("SELECT day, energy_wh FROM days WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ?"),
                           {plant_, fromKey, toKey});
      while (q.next()) {
        const auto d = ParseDate(q.value(0).toString());
        if (!d) continue;
        const auto total = totals.find(*d);
        at(*d).energyKwh = total == totals.end()
                               ? FinestDayEnergy(q.value(1).toLongLong(), std::nullopt, 0)
                               : FinestDayEnergy(q.value(1).toLongLong(), total->second.wh, total->second.inverters);
      }
    }
    const std::optional<ArchiveDate> today = newest ? std::optional(newest->date) : std::nullopt;
    {
      QSqlQuery q = c_.Run(QStringLiteral("SELECT day, samples, sum_w_m2 FROM day_sums "
                                          "WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ? AND samples IS NOT NULL"),
                           {plant_, fromKey, toKey});
      while (q.next()) {
        const auto d = ParseDate(q.value(0).toString());
        if (!d || d == today) continue;
        PerformanceDayInput& in = at(*d);
        if (q.value(1).toInt() == kSamplesPerDay && !q.value(2).isNull()) in.irradiationSum = q.value(2).toLongLong();
      }
    }
    if (today && *today >= from && *today <= to) {
      // Today: every sample up to the running ten minutes, and the newest cycle's energy.
      PerformanceDayInput& in = at(*today);
      std::vector<SampleRow> samples;
      QSqlQuery q = c_.Run(QStringLiteral("SELECT idx, irradiation_w_m2 FROM samples WHERE " ARCHIVE_PLANT_IS " AND day = ?"),
                           {plant_, DateKey(*today)});
      while (q.next()) {
        SampleRow s{*today, q.value(0).toInt(), 0, std::nullopt};
        if (!q.value(1).isNull()) s.irradiationWm2 = q.value(1).toLongLong();
        samples.push_back(s);
      }
      in.irradiationSum = IrradiationSumOf(samples, (60 * newest->hour + newest->minute) / 10);
      QSqlQuery e = c_.Run(QStringLiteral("SELECT today_wh FROM cycles WHERE " ARCHIVE_PLANT_IS " AND stamp >= ? AND stamp < ? "
                                          "AND today_wh IS NOT NULL ORDER BY stamp DESC LIMIT 1"),
                           {plant_, DateKey(*today), NextDayKey(*today)});
      if (e.next()) in.energyKwh = e.value(0).toLongLong() / 1000.0;
    }
    return DaysOf(inputs, SettingsOf(c_, plant_, SettingsKey(PlantLayout::kRatedPower)));
  }

  // Whether a day's rows are whole: it has ended and its last cycle shows plant power 0.
  bool Complete(const ArchiveDate& day, const ArchiveDate& today) {
    if (!(day < today)) return false;
    QSqlQuery q = c_.Run(QStringLiteral("SELECT power_w FROM cycles WHERE " ARCHIVE_PLANT_IS " AND stamp >= ? AND stamp < ? "
                                        "ORDER BY stamp DESC LIMIT 1"),
                         {plant_, DateKey(day), NextDayKey(day)});
    return q.next() && !q.value(0).isNull() && q.value(0).toLongLong() == 0;
  }

  // The inverters' figures of [from, to], with the availability from the
  // minute rows of [minutesFrom, to]: who counts in a minute follows from the
  // normal shares, so the figures come first.
  std::vector<InverterDay> InverterDays(const ArchiveDate& from, const ArchiveDate& to, const ArchiveDate& minutesFrom,
                                        const ArchiveDate& today) {
    std::vector<InverterDayInput> inputs = InverterInputs(from, to, today);
    std::vector<InverterDay> days = InverterFiguresOver(inputs);
    if (AddMinutes(inputs, days, minutesFrom)) days = InverterFiguresOver(inputs);
    return days;
  }

  // Inverter inputs of [from, to], without minute counts.
  std::vector<InverterDayInput> InverterInputs(const ArchiveDate& from, const ArchiveDate& to,
                                               const ArchiveDate& today) {
    std::map<ArchiveDate, std::map<int, double>> energies;
    QSqlQuery q = c_.Run(QStringLiteral("SELECT day, inverter, today_wh FROM inverters "
                                        "WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ?"),
                         {plant_, DateKey(from), DateKey(to)});
    while (q.next()) {
      const auto d = ParseDate(q.value(0).toString());
      const int k = q.value(1).toInt();
      if (d && k >= 1 && k <= kArchiveInverters) energies[*d][k] = q.value(2).toLongLong() / 1000.0;
    }
    q.finish();
    const std::vector<SettingsRow> counts = SettingsOf(c_, plant_, SettingsKey(PlantLayout::kCounterCount));
    const std::vector<SettingsRow> rated = SettingsOf(c_, plant_, SettingsKey(PlantLayout::kRatedPower));

    std::vector<InverterDayInput> out;
    for (const auto& [date, byInverter] : energies) {
      InverterDayInput in;
      in.date = date;
      const auto count = SettingOn(counts, date);
      in.count = count && *count >= 1 && *count <= std::uint32_t(kArchiveInverters) ? int(*count)
                                                                                    : byInverter.rbegin()->first;
      in.energyKwh.assign(std::size_t(in.count), std::nullopt);
      for (const auto& [k, e] : byInverter)
        if (k <= in.count) in.energyKwh[std::size_t(k - 1)] = e;
      in.ratedKwp = RatedPowerOn(rated, date);
      in.complete = Complete(date, today);
      out.push_back(std::move(in));
    }
    return out;
  }

  // Alerts' subjects whose newest row up to the end of `upTo` is a problem.
  std::vector<std::string> OpenAlerts(const ArchiveDate& upTo) {
    std::map<std::string, bool> open;
    QSqlQuery q = c_.Run(QStringLiteral("SELECT subject, problem FROM alerts WHERE " ARCHIVE_PLANT_IS " AND stamp < ? ORDER BY stamp"),
                         {plant_, NextDayKey(upTo)});
    while (q.next()) open[q.value(0).toString().toStdString()] = q.value(1).toInt() != 0;
    std::vector<std::string> out;
    for (const auto& [subject, problem] : open)
      if (problem) out.push_back(subject);
    return out;
  }

 private:
  // The sum of a day's inverter totals, when the rows are those of inverters 1..n.
  struct InvertersTotal {
    std::int64_t wh = 0;
    int inverters = 0;
  };
  std::map<ArchiveDate, InvertersTotal> InvertersTotals(const QString& fromKey, const QString& toKey) {
    const std::vector<SettingsRow> counts = SettingsOf(c_, plant_, SettingsKey(PlantLayout::kCounterCount));
    std::map<ArchiveDate, InvertersTotal> out;
    QSqlQuery q = c_.Run(QStringLiteral("SELECT day, inverter_wh, inverters, lowest, highest FROM day_sums "
                                        "WHERE " ARCHIVE_PLANT_IS " AND day >= ? AND day <= ? AND inverters IS NOT NULL"),
                         {plant_, fromKey, toKey});
    while (q.next()) {
      const auto d = ParseDate(q.value(0).toString());
      const int rows = q.value(2).toInt(), lowest = q.value(3).toInt(), highest = q.value(4).toInt();
      const auto n = d ? SettingOn(counts, *d) : std::nullopt;
      if (!d || lowest != 1 || highest != rows || (n && std::uint32_t(rows) != *n)) continue;
      out[*d] = InvertersTotal{q.value(1).toLongLong(), rows};
    }
    return out;
  }

  // The availability counts of the complete days from `from`, counted by the
  // database (a month of 48 inverters is some 700 000 values), one statement
  // a day: each inverter's threshold follows from that day's normal shares.
  // Whether any day got counts.
  bool AddMinutes(std::vector<InverterDayInput>& inputs, const std::vector<InverterDay>& days,
                  const ArchiveDate& from) {
    bool any = false;
    for (std::size_t i = 0; i < inputs.size() && i < days.size(); ++i) {
      InverterDayInput& d = inputs[i];
      if (!d.complete || d.date < from || !d.ratedKwp || *d.ratedKwp <= 0) continue;
      const auto thresholds = AvailabilityThresholds(days[i], *d.ratedKwp);
      const int n = int(thresholds.size());
      if (n == 0 || std::none_of(thresholds.begin(), thresholds.end(), [](const auto& t) { return t.has_value(); }))
        continue;
      QStringList columns, counted, whole;
      QVariantList values{plant_, DateKey(d.date), NextDayKey(d.date)};
      for (int k = 1; k <= n; ++k) {
        columns << QStringLiteral("p%1").arg(k);
        counted << QStringLiteral("SUM(CASE WHEN t >= ? THEN 1 ELSE 0 END), "
                                  "SUM(CASE WHEN t >= ? AND p%1 > 0 THEN 1 ELSE 0 END)").arg(k);
        whole << QStringLiteral("p%1 IS NOT NULL").arg(k);
        // An inverter without a threshold: no minute counts for it.
        const qlonglong floor = thresholds[std::size_t(k - 1)].value_or(std::numeric_limits<qlonglong>::max());
        values << floor << floor;
      }
      // Materialized: else the sum is worked out again for every comparison, 2n times a row.
      QSqlQuery q = c_.Run(QStringLiteral("WITH m AS MATERIALIZED (SELECT %2, %3 AS t FROM minutes "
                                          "WHERE " ARCHIVE_PLANT_IS " AND stamp >= ? AND stamp < ? AND %4) SELECT %1 FROM m")
                               .arg(counted.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")),
                                    columns.join(QStringLiteral(" + ")), whole.join(QStringLiteral(" AND "))),
                           values);
      if (!q.next()) continue;
      d.countedMinutes.assign(std::size_t(n), 0);
      d.upMinutes.assign(std::size_t(n), 0);
      for (int k = 0; k < n; ++k) {
        if (!thresholds[std::size_t(k)]) continue;
        d.countedMinutes[std::size_t(k)] = q.value(2 * k).toInt();
        d.upMinutes[std::size_t(k)] = q.value(2 * k + 1).toInt();
      }
      any = true;
    }
    return any;
  }

  Connection& c_;
  QString plant_;
  std::optional<std::optional<PlantSite>> site_;
};

template <class F>
auto Guarded(Connection& connection, const QString& plant, QString* error, F&& work)
    -> std::optional<decltype(work(std::declval<Reader&>()))> {
  Reader reader(connection, plant);
  try {
    reader.CheckPlant();
    return work(reader);
  } catch (const NoPlant&) {
    if (error) *error = QStringLiteral("Anlage \"%1\" ist nicht im Archiv").arg(plant);
  } catch (const BadSite& b) {
    if (error) *error = b.why;
  } catch (const ArchiveFailure& f) {
    if (error) *error = QStringLiteral("Archiv kann nicht gelesen werden: %1").arg(ArchiveFailureReason(f.error));
  }
  return std::nullopt;
}

template <class F>
auto Guarded(ArchiveStore& store, const QString& plant, QString* error, F&& work) {
  Connection connection(store.Database());
  return Guarded(connection, plant, error, std::forward<F>(work));
}

std::vector<DatedRatio> RatiosOf(const std::vector<DayPerformance>& days, const ArchiveDate& endedBefore) {
  std::vector<DatedRatio> out;
  for (const DayPerformance& d : days)
    if (d.performanceRatio && d.date < endedBefore) out.push_back(DatedRatio{d.date, *d.performanceRatio});
  return out;
}

// The plant problem over the ended days of `days` up to `upTo`: by the
// sensor's ratios, or without any by clear days against the clear sky.
std::vector<PlantProblemDay> ProblemDaysOf(const std::vector<DayPerformance>& days,
                                           const std::vector<ClearSkyDay>& sky, const ArchiveDate& upTo,
                                           const ArchiveTime& newest) {
  const ArchiveDate endedBefore = std::min(newest.date, ShiftDays(upTo, 1));
  const std::vector<DatedRatio> ratios = RatiosOf(days, endedBefore);
  if (!ratios.empty() || sky.empty()) return PlantProblemOver(ratios);
  std::vector<ClearSkyDay> ended;
  std::copy_if(sky.begin(), sky.end(), std::back_inserter(ended),
               [&](const ClearSkyDay& d) { return d.date < endedBefore; });
  return ClearSkyProblemOver(ended);
}
}  // namespace

std::optional<ArchiveTime> PlantNewestCycle(ArchiveStore& store, const QString& plant, QString* error) {
  auto r = Guarded(store, plant, error, [](Reader& r) { return r.NewestCycle(); });
  return r ? *r : std::nullopt;
}

std::optional<std::vector<DayPerformance>> DailyPerformance(ArchiveStore& store, const QString& plant,
                                                            std::optional<ArchiveDate> from,
                                                            std::optional<ArchiveDate> to, QString* error) {
  return Guarded(store, plant, error, [&](Reader& r) -> std::vector<DayPerformance> {
    const auto newest = r.NewestCycle();
    if (!from) from = r.FirstDay();
    if (!to && newest) to = newest->date;
    if (!to) to = r.LastDay();
    if (!from || !to || *to < *from) return {};
    return r.Days(*from, *to, newest);
  });
}

std::optional<std::vector<InverterDay>> InverterPerformance(ArchiveStore& store, const QString& plant,
                                                            const ArchiveDate& from, const ArchiveDate& to,
                                                            QString* error) {
  return Guarded(store, plant, error, [&](Reader& r) -> std::vector<InverterDay> {
    const auto newest = r.NewestCycle();
    if (!newest || to < from) return {};
    std::vector<InverterDay> all = r.InverterDays(ShiftDays(from, -kHistoryBefore), to, from, newest->date);
    std::erase_if(all, [&](const InverterDay& d) { return d.date < from; });
    return all;
  });
}

std::optional<std::vector<InverterDayInput>> InverterDaysBefore(ArchiveStore& store, const QString& plant,
                                                                const ArchiveDate& day, QString* error) {
  return Guarded(store, plant, error, [&](Reader& r) -> std::vector<InverterDayInput> {
    const auto newest = r.NewestCycle();
    if (!newest) return {};
    return r.InverterInputs(ShiftDays(day, -kHistoryBefore), ShiftDays(day, -1), newest->date);
  });
}

std::optional<Degradation> PlantDegradation(ArchiveStore& store, const QString& plant, std::optional<int> inverter,
                                            QString* error) {
  return Guarded(store, plant, error, [&](Reader& r) -> Degradation {
    const auto newest = r.NewestCycle();
    const auto first = r.FirstDay();
    if (!newest || !first) return {};
    const ArchiveDate yesterday = ShiftDays(newest->date, -1);
    if (yesterday < *first) return {};
    if (!inverter) {
      std::vector<ClearSkyDay> sky;
      const std::vector<DayPerformance> days = r.Days(*first, yesterday, newest, &sky, true);
      const Degradation bySensor = DegradationOf(RatiosOf(days, newest->date));
      // Without a sensor's ratios, clear days against the clear sky.
      return bySensor.first || !r.Site() ? bySensor : ClearSkyDegradationOf(sky);
    }
    std::vector<DatedRatio> shares;
    for (const InverterDay& d : InverterFiguresOver(r.InverterInputs(*first, yesterday, newest->date)))
      if (*inverter >= 1 && std::size_t(*inverter) <= d.inverters.size())
        if (const auto& s = d.inverters[std::size_t(*inverter - 1)].share) shares.push_back(DatedRatio{d.date, *s});
    return DegradationOf(shares);
  });
}

std::optional<std::vector<PlantProblemDay>> PlantProblemDays(ArchiveStore& store, const QString& plant,
                                                             std::optional<ArchiveDate> upTo, QString* error) {
  return Guarded(store, plant, error, [&](Reader& r) -> std::vector<PlantProblemDay> {
    const auto newest = r.NewestCycle();
    if (!newest) return {};
    const ArchiveDate end = upTo.value_or(newest->date);
    std::vector<ClearSkyDay> sky;
    const auto days = r.Days(ShiftDays(end, -kProblemHistory), end, newest, &sky, true);
    return ProblemDaysOf(days, sky, end, *newest);
  });
}

namespace {
std::optional<std::vector<QString>> PlantsOf(Connection& connection, QString* error) {
  std::vector<QString> plants;
  try {
    QSqlQuery q = connection.Run(QStringLiteral("SELECT plant FROM plants ORDER BY plant"));
    while (q.next()) plants.push_back(q.value(0).toString());
  } catch (const ArchiveFailure& f) {
    if (error) *error = QStringLiteral("Archiv kann nicht gelesen werden: %1").arg(ArchiveFailureReason(f.error));
    return std::nullopt;
  }
  return plants;
}
}  // namespace

std::optional<std::vector<QString>> ArchivePlants(ArchiveStore& store, QString* error) {
  Connection connection(store.Database());
  return PlantsOf(connection, error);
}

namespace {
// A day of a plant as the fleet reads it from the day sums: a day with a
// days record or with samples.
struct FleetDay {
  ArchiveDate date;
  std::optional<std::int64_t> energyWh;                    // the days record
  std::optional<std::pair<std::int64_t, int>> inverters;  // Wh and n of a day with rows 1..n
  std::optional<std::int64_t> irradiation;                 // S, a whole day's samples only
};

// What the day sums give of one plant: its days, and the days its rated
// power and counter count change.
struct FleetDaySums {
  std::vector<FleetDay> days;      // in date order
  std::vector<SettingsRow> rated;  // where it changes
  std::vector<SettingsRow> counts;
};

// What the fleet reads of one plant; every statement reads all plants at once.
struct FleetPlant {
  QString name;
  std::optional<ArchiveTime> newest, upTo;  // the newest cycle, and the newest up to the date
  std::optional<double> todayKwh;           // the newest cycle's today_kwh on the newest cycle's day
  std::vector<SampleRow> todaySamples;
  FleetDaySums sums;  // with the rated power's and counter count's rows around the range
  std::vector<std::pair<ArchiveTime, std::pair<std::string, bool>>> alerts;  // in time order
};

// The values of a day_sums row after its plant and day.
enum DaySumValue { kEnergy, kInverterWh, kInverterRows, kLowest, kHighest, kSamples, kSum, kRated, kCounters, kDaySumValues };
using DaySumValues = std::array<std::optional<qlonglong>, kDaySumValues>;

// A word's rows (one word each) where its value changes: the nearest row
// before a day, or the first after it, has the value of the first row of its run.
void AddChange(std::vector<SettingsRow>& rows, const SettingsRow& row) {
  if (rows.empty() || rows.back().words.front().second != row.words.front().second) rows.push_back(row);
}

// One day_sums row of a plant, days in ascending order.
void AddDaySum(FleetDaySums& p, const ArchiveDate& d, const DaySumValues& v) {
  if (v[kEnergy] || v[kSamples]) {  // a day with samples counts even without energy
    FleetDay day{d, v[kEnergy], {}, {}};
    // As finely as the inverters' totals give it, when they are those of inverters 1..n.
    if (v[kEnergy] && v[kInverterWh] && v[kInverterRows] && v[kLowest] == 1 && v[kHighest] == v[kInverterRows])
      day.inverters = std::pair{std::int64_t(*v[kInverterWh]), int(*v[kInverterRows])};
    if (v[kSamples] == kSamplesPerDay && v[kSum]) day.irradiation = *v[kSum];
    p.days.push_back(day);
  }
  if (v[kRated]) AddChange(p.rated, SettingsRow{d, {{SettingsKey(PlantLayout::kRatedPower), std::uint32_t(*v[kRated])}}});
  if (v[kCounters])
    AddChange(p.counts, SettingsRow{d, {{SettingsKey(PlantLayout::kCounterCount), std::uint32_t(*v[kCounters])}}});
}

// The integer arrays of a PostgreSQL group row from column `first` on, all
// of one length; throws ArchiveFailure when any is not.
std::vector<std::vector<std::optional<qlonglong>>> IntegerArrays(const QSqlQuery& q, int first, int count) {
  std::vector<std::vector<std::optional<qlonglong>>> out;
  for (int i = first; i < first + count; ++i) {
    auto values = IntegerArray(q.value(i).toString());
    if (!values || (!out.empty() && values->size() != out.front().size()))
      throw ArchiveFailure{QSqlError(QString(), QStringLiteral("unlesbare Werte in einer Zeile der Anlage")), q.lastQuery()};
    out.push_back(std::move(*values));
  }
  return out;
}

// Every plant's day sums of `range`, by the plant's id.
using DaySumsByPlant = std::map<qlonglong, FleetDaySums>;
DaySumsByPlant ReadDaySums(Connection& c, bool postgres, const QVariantList& range) {
  DaySumsByPlant out;
  if (postgres) {
    // Each plant's day sums as one row of arrays: some 400 days a plant read
    // as single rows cost the client more than the server's whole work.
    QStringList aggregated;
    for (const QString& column : QString::fromLatin1(kDaySumValueColumns).split(QStringLiteral(", ")))
      aggregated << QStringLiteral("array_agg(%1)").arg(column);
    QSqlQuery q = c.Run(QStringLiteral("SELECT plant_id, array_agg(day - DATE '1970-01-01'), %1 FROM "
                                       "(SELECT * FROM day_sums WHERE day >= ? AND day <= ? ORDER BY plant_id, day) d "
                                       "GROUP BY plant_id")
                            .arg(aggregated.join(QStringLiteral(", "))),
                        range);
    while (q.next()) {
      FleetDaySums& p = out[q.value(0).toLongLong()];
      const auto arrays = IntegerArrays(q, 1, 1 + kDaySumValues);
      // Each day as its row, in ascending order.
      std::vector<std::pair<long long, std::size_t>> order;
      for (std::size_t j = 0; j < arrays.front().size(); ++j)
        if (const auto n = arrays.front()[j]) order.emplace_back(*n, j);
      std::sort(order.begin(), order.end());
      for (const auto& [n, j] : order) {
        const ArchiveDate d = DateOfDayNumber(n);
        DaySumValues v;
        for (int k = 0; k < kDaySumValues; ++k) v[std::size_t(k)] = arrays[std::size_t(k + 1)][j];
        AddDaySum(p, d, v);
      }
    }
  } else {
    // Each plant's day sums, in key order.
    QSqlQuery q = c.Run(QStringLiteral("SELECT plant_id, day, %1 FROM day_sums WHERE day >= ? AND day <= ? "
                                       "ORDER BY plant_id, day")
                            .arg(QLatin1String(kDaySumValueColumns)),
                        range);
    FleetDaySums* p = nullptr;
    qlonglong id = -1;
    while (q.next()) {
      if (!p || q.value(0).toLongLong() != id) {
        id = q.value(0).toLongLong();
        p = &out[id];
      }
      const auto d = ParseDate(q.value(1).toString());
      if (!d) continue;
      DaySumValues v;
      for (int i = 0; i < kDaySumValues; ++i) {
        const QVariant value = q.value(i + 2);
        v[std::size_t(i)] = value.isNull() ? std::nullopt : std::optional(value.toLongLong());
      }
      AddDaySum(*p, *d, v);
    }
  }
  return out;
}

// The day sums read on a connection of their own, a clone of `db`, in a
// thread of their own; none when the server takes no further connection.
std::future<std::optional<DaySumsByPlant>> ReadDaySumsAside(const QSqlDatabase& db, const QVariantList& range) {
  return std::async(std::launch::async, [from = db.connectionName(), range]() -> std::optional<DaySumsByPlant> {
    static std::atomic<int> count{0};
    struct Removed {
      QString name;
      ~Removed() { QSqlDatabase::removeDatabase(name); }
    } own{QStringLiteral("quorvan-fleet-%1").arg(count.fetch_add(1))};
    QSqlDatabase db = QSqlDatabase::cloneDatabase(from, own.name);
    if (!db.open()) return std::nullopt;
    {
      // A large fleet's read crosses the server's cost for compiling it; on a
      // fresh connection, loading the compiler alone costs more than it saves.
      QSqlQuery noCompiling(db);
      if (!noCompiling.exec(QStringLiteral("SET jit = off")))
        throw ArchiveFailure{noCompiling.lastError(), QStringLiteral("SET jit")};
    }
    Connection c(db);
    db = QSqlDatabase();  // the connection's own copy is the last one
    return ReadDaySums(c, true, range);
  });
}

// The newest cycle per plant (each found through the cycles' key, not by a
// scan), with its day's newest energy.
QString FleetNewest(bool postgres) {
  return QStringLiteral(
             "SELECT n.id, n.plant, CAST(n.newest AS TEXT), CAST(n.upto AS TEXT), "
             "(SELECT c.today_wh FROM cycles c WHERE c.plant_id = n.id AND c.stamp >= %1 "
             "AND c.stamp <= n.newest AND c.today_wh IS NOT NULL ORDER BY c.stamp DESC LIMIT 1) "
             "FROM (SELECT p.id, p.plant, (SELECT MAX(c.stamp) FROM cycles c WHERE c.plant_id = p.id) AS newest, "
             "(SELECT MAX(c.stamp) FROM cycles c WHERE c.plant_id = p.id AND c.stamp < ?) AS upto FROM plants p) n "
             "ORDER BY n.plant")
      .arg(StampDay(postgres, QStringLiteral("n.newest")));
}

std::vector<FleetPlant> ReadFleet(Connection& c, std::optional<ArchiveDate> date, int history) {
  std::vector<FleetPlant> plants;
  std::map<qlonglong, std::size_t> index;  // by the plant's id
  const bool postgres = c.Database().driverName() == QLatin1String("QPSQL");
  {
    QSqlQuery q = c.Run(FleetNewest(postgres), {date ? NextDayKey(*date) : ArchiveKeys::kLastDateKey + QStringLiteral("T24:00")});
    while (q.next()) {
      FleetPlant p;
      p.name = q.value(1).toString();
      if (!q.value(2).isNull()) p.newest = ParseTime(q.value(2).toString());
      if (!q.value(3).isNull()) p.upTo = ParseTime(q.value(3).toString());
      if (!q.value(4).isNull()) p.todayKwh = q.value(4).toLongLong() / 1000.0;
      index[q.value(0).toLongLong()] = plants.size();
      plants.push_back(std::move(p));
    }
  }
  const auto plantOf = [&](const QVariant& id) -> FleetPlant* {
    const auto it = index.find(id.toLongLong());
    return it == index.end() ? nullptr : &plants[it->second];
  };
  // The days any plant's figures need: from the earliest history to the latest date.
  std::optional<ArchiveDate> first, last;
  for (const FleetPlant& p : plants) {
    const std::optional<ArchiveDate> on = date ? date : p.newest ? std::optional(p.newest->date) : std::nullopt;
    if (!on) continue;
    if (!first || ShiftDays(*on, -history) < *first) first = ShiftDays(*on, -history);
    if (!last || *on > *last) last = *on;
  }
  if (!first) return plants;
  const QVariantList range{DateKey(*first), DateKey(*last)};
  // On PostgreSQL the day sums, the longest read, come on a connection of
  // their own meanwhile.
  std::future<std::optional<DaySumsByPlant>> daySums;
  if (postgres) daySums = ReadDaySumsAside(c.Database(), range);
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
    QSqlQuery q = c.Run(QStringLiteral("SELECT p.id, %1 FROM plants p").arg(edge.join(QStringLiteral(", "))),
                        {DateKey(*first), DateKey(*last), DateKey(*first), DateKey(*last)});
    while (q.next()) {
      FleetPlant* p = plantOf(q.value(0));
      if (!p) continue;
      for (int i = 0; i < 4; ++i) {
        const QString text = q.value(i + 1).toString();
        const auto d = ParseDate(text);
        if (!d) continue;
        edges[p][std::size_t(i)] = SettingsRow{*d, {{i < 2 ? rated : counters, std::uint32_t(text.mid(11).toLongLong())}}};
      }
    }
  }
  {
    // Each plant's samples of its newest cycle's day, as arrays on PostgreSQL:
    // one plant at a time, so each finds its day's partition.
    QSqlQuery q = c.Run(
        postgres ? QStringLiteral("SELECT p.id, array_agg(s.idx), array_agg(s.irradiation_w_m2) FROM plants p CROSS JOIN LATERAL "
                                  "(SELECT CAST(MAX(c.stamp) AS DATE) AS day FROM cycles c WHERE c.plant_id = p.id) n "
                                  "JOIN LATERAL (SELECT idx, irradiation_w_m2 FROM samples s "
                                  "WHERE s.plant_id = p.id AND s.day = n.day) s ON TRUE GROUP BY p.id")
                 : QStringLiteral("SELECT n.id, s.idx, s.irradiation_w_m2 FROM (SELECT p.id, "
                                  "(SELECT %1 FROM cycles c WHERE c.plant_id = p.id) AS day "
                                  "FROM plants p) n JOIN samples s ON s.plant_id = n.id AND s.day = n.day")
                       .arg(StampDay(false, QStringLiteral("MAX(c.stamp)"))));
    const auto add = [](FleetPlant& p, qlonglong index, std::optional<qlonglong> irradiation) {
      p.todaySamples.push_back(SampleRow{p.newest->date, int(index), 0, irradiation});
    };
    while (q.next()) {
      FleetPlant* p = plantOf(q.value(0));
      if (!p || !p->newest) continue;
      if (!postgres) {
        add(*p, q.value(1).toLongLong(), q.value(2).isNull() ? std::nullopt : std::optional(q.value(2).toLongLong()));
      } else {
        const auto arrays = IntegerArrays(q, 1, 2);
        for (std::size_t j = 0; j < arrays.front().size(); ++j)
          if (const auto index = arrays.front()[j]) add(*p, *index, arrays[1][j]);
      }
    }
  }
  {
    QSqlQuery q = c.Run(QStringLiteral("SELECT plant_id, CAST(stamp AS TEXT), subject, problem FROM alerts WHERE stamp < ? "
                                       "ORDER BY plant_id, stamp"),
                        {NextDayKey(*last)});
    while (q.next())
      if (FleetPlant* p = plantOf(q.value(0)))
        if (const auto t = ParseTime(q.value(1).toString()))
          p->alerts.push_back({*t, {q.value(2).toString().toStdString(), q.value(3).toInt() != 0}});
  }
  // The day sums of the main connection, or of the one aside.
  std::optional<DaySumsByPlant> aside = daySums.valid() ? daySums.get() : std::nullopt;
  DaySumsByPlant sums = aside ? std::move(*aside) : ReadDaySums(c, postgres, range);
  // Each word's changes: its row before the range, the days' own, its row after.
  const auto fold = [](std::vector<SettingsRow>& into, const std::optional<SettingsRow>& before,
                       const std::vector<SettingsRow>& days, const std::optional<SettingsRow>& after) {
    if (before) AddChange(into, *before);
    for (const SettingsRow& r : days) AddChange(into, r);
    if (after) AddChange(into, *after);
  };
  for (const auto& [id, at] : index) {
    FleetPlant& p = plants[at];
    FleetDaySums read;
    if (const auto it = sums.find(id); it != sums.end()) read = std::move(it->second);
    const Edges e = edges.count(&p) ? edges[&p] : Edges{};
    p.sums.days = std::move(read.days);
    fold(p.sums.rated, e[0], read.rated, e[1]);
    fold(p.sums.counts, e[2], read.counts, e[3]);
  }
  return plants;
}

// The days of [from, to] of one plant, as Reader::Days reads them.
std::vector<DayPerformance> FleetDays(const FleetPlant& p, const ArchiveDate& from, const ArchiveDate& to) {
  std::vector<PerformanceDayInput> inputs;
  const std::optional<ArchiveDate> today = p.newest ? std::optional(p.newest->date) : std::nullopt;
  const auto begin = std::lower_bound(p.sums.days.begin(), p.sums.days.end(), from,
                                      [](const FleetDay& d, const ArchiveDate& on) { return d.date < on; });
  for (auto it = begin; it != p.sums.days.end() && !(to < it->date); ++it) {
    PerformanceDayInput& in = inputs.emplace_back(PerformanceDayInput{it->date, {}, {}, {}});
    if (it->energyWh) {
      // As finely as the inverters' totals give it, when they are those of inverters 1..n.
      const auto n = it->inverters ? SettingOn(p.sums.counts, it->date) : std::nullopt;
      const bool whole = it->inverters && (!n || std::uint32_t(it->inverters->second) == *n);
      in.energyKwh = whole ? FinestDayEnergy(*it->energyWh, it->inverters->first, it->inverters->second)
                           : FinestDayEnergy(*it->energyWh, std::nullopt, 0);
    }
    if (it->date != today) in.irradiationSum = it->irradiation;
  }
  if (today && !(*today < from) && !(to < *today)) {
    auto at = std::lower_bound(inputs.begin(), inputs.end(), *today,
                               [](const PerformanceDayInput& d, const ArchiveDate& on) { return d.date < on; });
    if (at == inputs.end() || at->date != *today) at = inputs.insert(at, PerformanceDayInput{*today, {}, {}, {}});
    at->irradiationSum = IrradiationSumOf(p.todaySamples, (60 * p.newest->hour + p.newest->minute) / 10);
    if (p.todayKwh) at->energyKwh = p.todayKwh;
  }
  std::vector<DayPerformance> out;
  out.reserve(inputs.size());
  for (PerformanceDayInput& in : inputs) {
    in.ratedKwp = RatedPowerOn(p.sums.rated, in.date);
    out.push_back(PerformanceOfDay(in));
  }
  return out;
}

// Energy short of the plant's own median ratio over the days that have a ratio.
double LostAgainstMedian(const std::vector<DayPerformance>& days) {
  std::vector<double> ratios;
  for (const DayPerformance& d : days)
    if (d.performanceRatio) ratios.push_back(*d.performanceRatio);
  if (ratios.empty()) return 0;
  std::sort(ratios.begin(), ratios.end());
  const std::size_t n = ratios.size();
  const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  double lost = 0;
  for (const DayPerformance& d : days)
    if (d.performanceRatio && d.energyKwh && d.ratedKwp && d.irradiationKwhM2)
      lost += std::max(0.0, median * *d.ratedKwp * *d.irradiationKwhM2 - *d.energyKwh);
  return lost;
}
}  // namespace

std::optional<std::vector<FleetRow>> Fleet(ArchiveStore& store, std::optional<ArchiveDate> date, QString* error) {
  Connection connection(store.Database());
  std::vector<FleetPlant> plants;
  try {
    plants = ReadFleet(connection, date, kProblemHistory);
  } catch (const ArchiveFailure& f) {
    if (error) *error = QStringLiteral("Archiv kann nicht gelesen werden: %1").arg(ArchiveFailureReason(f.error));
    return std::nullopt;
  }
  std::vector<FleetRow> out;
  out.reserve(plants.size());
  for (const FleetPlant& p : plants) {
    FleetRow row{p.name, {}, {}, {}, {}, {}, 0};
    const std::optional<ArchiveDate> on = date ? date : p.newest ? std::optional(p.newest->date) : std::nullopt;
    if (!on) {
      out.push_back(std::move(row));
      continue;
    }
    row.lastCycle = p.upTo;
    // One set of days serves the 30 days and the plant problem's history.
    const auto days = FleetDays(p, ShiftDays(*on, -kProblemHistory), *on);
    const ArchiveDate yesterday = ShiftDays(*on, -1), first30 = ShiftDays(*on, -29);
    std::vector<DayPerformance> last30;
    for (const DayPerformance& d : days) {
      if (d.date == *on) row.todayKwh = d.energyKwh;
      if (d.date == yesterday) row.ratioYesterday = d.performanceRatio;
      if (d.date >= first30) last30.push_back(d);
    }
    row.ratio30d = PerformanceOver(last30, {}).performanceRatio;
    row.lostKwh30d = LostAgainstMedian(last30);
    std::map<std::string, bool> open;
    for (const auto& [at, alert] : p.alerts)
      if (at.date <= *on) open[alert.first] = alert.second;
    for (const auto& [subject, problem] : open)
      if (problem) row.problems.push_back(subject);
    if (p.newest) {
      // Without a sensor's ratio the plant problem is judged against the
      // clear sky at the plant's site, when it has one: read on its own.
      std::vector<ClearSkyDay> sky;
      const bool sensor = std::any_of(days.begin(), days.end(),
                                      [](const DayPerformance& d) { return d.performanceRatio.has_value(); });
      if (!sensor) {
        const auto read = Guarded(connection, p.name, error, [&](Reader& r) {
          std::vector<ClearSkyDay> own;
          if (r.Site()) r.Days(ShiftDays(*on, -kProblemHistory), *on, p.newest, &own, true);
          return own;
        });
        if (!read) return std::nullopt;
        sky = *read;
      }
      const auto problem = ProblemDaysOf(days, sky, *on, *p.newest);
      if (!problem.empty() && problem.back().open) row.problems.push_back(kPlantProblemSubject);
    }
    out.push_back(std::move(row));
  }
  return out;
}
