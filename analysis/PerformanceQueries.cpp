#include "PerformanceQueries.h"

#include <algorithm>
#include <limits>
#include <map>

#include "ArchiveConnection.h"
#include "ArchiveStore.h"
#include "ArchiveTables.h"  // kArchiveInverters
#include "ClearDays.h"
#include "FleetRows.h"
#include "PlantRows.h"

using PlantLayout::kSamplesPerDay;

namespace {
constexpr int kHistoryBefore = 90;           // days the inverters' normal shares learn from
constexpr int kProblemHistory = 400;         // days the plant problem is followed back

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

// The days of [from, to] among the plant's rows, with today's: the day's
// energy as finely as the inverters' totals give it, when they are those of
// inverters 1..n; a whole day's irradiation, today's up to the running ten minutes.
std::vector<DayPerformance> DaysOf(const PlantDayRows& p, const ArchiveDate& from, const ArchiveDate& to) {
  std::vector<PerformanceDayInput> inputs;
  const std::optional<ArchiveDate> today = p.newest ? std::optional(p.newest->date) : std::nullopt;
  const auto begin = std::lower_bound(p.days.begin(), p.days.end(), from,
                                      [](const SummedDay& d, const ArchiveDate& on) { return d.date < on; });
  for (auto it = begin; it != p.days.end() && !(to < it->date); ++it) {
    PerformanceDayInput& in = inputs.emplace_back(PerformanceDayInput{it->date, {}, {}, {}});
    if (it->energyWh) {
      const auto n = it->inverterWh ? SettingOn(p.counts, it->date) : std::nullopt;
      const bool whole = it->inverterWh && it->lowest == 1 && it->highest == it->inverters &&
                         (!n || std::uint32_t(it->inverters) == *n);
      in.energyKwh = whole ? FinestDayEnergy(*it->energyWh, *it->inverterWh, it->inverters)
                           : FinestDayEnergy(*it->energyWh, std::nullopt, 0);
    }
    if (it->date != today && it->samples == kSamplesPerDay && it->sumWm2) in.irradiationSum = *it->sumWm2;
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
    in.ratedKwp = RatedPowerOn(p.rated, in.date);
    out.push_back(PerformanceOfDay(in));
  }
  return out;
}

// The ended days among `days` that have power samples, against the clear sky of `site`.
std::vector<ClearSkyDay> ClearSkyDays(const std::vector<DayPerformance>& days, const PlantSite& site,
                                      const std::vector<SampleRow>& samples, const std::optional<ArchiveTime>& newest) {
  std::vector<ClearSkyDay> out;
  std::map<ArchiveDate, DayPowerSamples> power;
  for (const SampleRow& s : samples)
    if (s.index >= 0 && s.index < kSamplesPerDay) power[s.date][std::size_t(s.index)] = double(s.powerW);
  for (const DayPerformance& d : days) {
    if (newest && !(d.date < newest->date)) continue;
    const auto found = power.find(d.date);
    if (found == power.end()) continue;
    out.push_back(ClearSkyDayOf(d.date, ClearSkyOfSiteDay(site, d.date), found->second, d.energyKwh, d.ratedKwp));
  }
  return out;
}

// The days of [from, to] that have a days row, an irradiation row or are
// `today`; with a site, the ended ones are judged against the clear sky
// (with `onlyWithoutSensor`, only when no day has a sensor's ratio: the
// judgements that need the clear sky only then skip its cost).
std::vector<DayPerformance> Days(PlantRows& r, const ArchiveDate& from, const ArchiveDate& to,
                                 const std::optional<ArchiveTime>& newest, std::vector<ClearSkyDay>* skyDays = nullptr,
                                 bool onlyWithoutSensor = false) {
  std::vector<DayPerformance> days = DaysOf(r.Days(from, to, newest), from, to);
  const bool sensor = std::any_of(days.begin(), days.end(),
                                  [](const DayPerformance& d) { return d.performanceRatio.has_value(); });
  if (r.Site() && !(onlyWithoutSensor && sensor) && !days.empty()) {
    std::vector<ClearSkyDay> sky =
        ClearSkyDays(days, *r.Site(), r.PowerSamples(days.front().date, days.back().date), newest);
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

// Inverter inputs of [from, to], without minute counts; a day is complete
// when it has ended and its last cycle shows plant power 0.
std::vector<InverterDayInput> InverterInputs(PlantRows& r, const ArchiveDate& from, const ArchiveDate& to,
                                             const ArchiveDate& today) {
  const std::map<ArchiveDate, std::map<int, double>> energies = r.InverterEnergies(from, to);
  const std::vector<SettingsRow> counts = r.Settings(SettingsKey(PlantLayout::kCounterCount));
  const std::vector<SettingsRow> rated = r.Settings(SettingsKey(PlantLayout::kRatedPower));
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
    in.complete = date < today && r.LastCyclePower(date) == 0;
    out.push_back(std::move(in));
  }
  return out;
}

// The availability counts of the complete days from `from`, one statement a
// day: each inverter's threshold follows from that day's normal shares.
// Whether any day got counts.
bool AddMinutes(PlantRows& r, std::vector<InverterDayInput>& inputs, const std::vector<InverterDay>& days,
                const ArchiveDate& from) {
  bool any = false;
  for (std::size_t i = 0; i < inputs.size() && i < days.size(); ++i) {
    InverterDayInput& d = inputs[i];
    if (!d.complete || d.date < from || !d.ratedKwp || *d.ratedKwp <= 0) continue;
    const auto thresholds = AvailabilityThresholds(days[i], *d.ratedKwp);
    const std::size_t n = thresholds.size();
    if (n == 0 || std::none_of(thresholds.begin(), thresholds.end(), [](const auto& t) { return t.has_value(); }))
      continue;
    // An inverter without a threshold: no minute counts for it.
    std::vector<std::int64_t> floors;
    for (const auto& t : thresholds) floors.push_back(t.value_or(std::numeric_limits<qlonglong>::max()));
    const auto counts = r.MinuteCounts(d.date, floors);
    if (!counts) continue;
    d.countedMinutes.assign(n, 0);
    d.upMinutes.assign(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
      if (!thresholds[k]) continue;
      d.countedMinutes[k] = (*counts)[k].first;
      d.upMinutes[k] = (*counts)[k].second;
    }
    any = true;
  }
  return any;
}

// The inverters' figures of [from, to], with the availability from the
// minute rows of [minutesFrom, to]: who counts in a minute follows from the
// normal shares, so the figures come first.
std::vector<InverterDay> InverterDays(PlantRows& r, const ArchiveDate& from, const ArchiveDate& to,
                                      const ArchiveDate& minutesFrom, const ArchiveDate& today) {
  std::vector<InverterDayInput> inputs = InverterInputs(r, from, to, today);
  std::vector<InverterDay> days = InverterFiguresOver(inputs);
  if (AddMinutes(r, inputs, days, minutesFrom)) days = InverterFiguresOver(inputs);
  return days;
}

QString ReadFailure(const ArchiveFailure& f) {
  return QStringLiteral("Archiv kann nicht gelesen werden: %1").arg(ArchiveFailureReason(f.error));
}

template <class F>
auto Guarded(ArchiveConnection& connection, const QString& plant, QString* error, F&& work)
    -> std::optional<decltype(work(std::declval<PlantRows&>()))> {
  PlantRows rows(connection, plant);
  try {
    rows.CheckPlant();
    return work(rows);
  } catch (const PlantMissing&) {
    if (error) *error = QStringLiteral("Anlage \"%1\" ist nicht im Archiv").arg(plant);
  } catch (const SiteInvalid& b) {
    if (error) *error = b.why;
  } catch (const ArchiveFailure& f) {
    if (error) *error = ReadFailure(f);
  }
  return std::nullopt;
}

template <class F>
auto Guarded(ArchiveStore& store, const QString& plant, QString* error, F&& work) {
  const ArchiveReads reads(store.Connection());
  return Guarded(store.Connection(), plant, error, std::forward<F>(work));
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

// Energy short of the plant's own median ratio over the days that have a ratio.
double LostAgainstMedian(const std::vector<DayPerformance>& days) {
  std::vector<double> ratios;
  for (const DayPerformance& d : days)
    if (d.performanceRatio) ratios.push_back(*d.performanceRatio);
  const std::optional<double> median = MedianOf(std::move(ratios));
  if (!median) return 0;
  double lost = 0;
  for (const DayPerformance& d : days)
    if (d.performanceRatio && d.energyKwh && d.ratedKwp && d.irradiationKwhM2)
      lost += std::max(0.0, *median * *d.ratedKwp * *d.irradiationKwhM2 - *d.energyKwh);
  return lost;
}
}  // namespace

std::optional<std::vector<DayPerformance>> DailyPerformance(ArchiveStore& store, const QString& plant,
                                                            std::optional<ArchiveDate> from,
                                                            std::optional<ArchiveDate> to, QString* error) {
  return Guarded(store, plant, error, [&](PlantRows& r) -> std::vector<DayPerformance> {
    const auto newest = r.NewestCycle();
    if (!from) from = r.FirstDay();
    if (!to && newest) to = newest->date;
    if (!to) to = r.LastDay();
    if (!from || !to || *to < *from) return {};
    return Days(r, *from, *to, newest);
  });
}

std::optional<std::vector<InverterDay>> InverterPerformance(ArchiveStore& store, const QString& plant,
                                                            const ArchiveDate& from, const ArchiveDate& to,
                                                            QString* error) {
  return Guarded(store, plant, error, [&](PlantRows& r) -> std::vector<InverterDay> {
    const auto newest = r.NewestCycle();
    if (!newest || to < from) return {};
    std::vector<InverterDay> all = InverterDays(r, ShiftDays(from, -kHistoryBefore), to, from, newest->date);
    std::erase_if(all, [&](const InverterDay& d) { return d.date < from; });
    return all;
  });
}

std::optional<std::vector<InverterDayInput>> InverterDaysBefore(ArchiveStore& store, const QString& plant,
                                                                const ArchiveDate& day, QString* error) {
  return Guarded(store, plant, error, [&](PlantRows& r) -> std::vector<InverterDayInput> {
    const auto newest = r.NewestCycle();
    if (!newest) return {};
    return InverterInputs(r, ShiftDays(day, -kHistoryBefore), ShiftDays(day, -1), newest->date);
  });
}

std::optional<Degradation> PlantDegradation(ArchiveStore& store, const QString& plant, std::optional<int> inverter,
                                            QString* error) {
  return Guarded(store, plant, error, [&](PlantRows& r) -> Degradation {
    const auto newest = r.NewestCycle();
    const auto first = r.FirstDay();
    if (!newest || !first) return {};
    const ArchiveDate yesterday = ShiftDays(newest->date, -1);
    if (yesterday < *first) return {};
    if (!inverter) {
      std::vector<ClearSkyDay> sky;
      const std::vector<DayPerformance> days = Days(r, *first, yesterday, newest, &sky, true);
      const Degradation bySensor = DegradationOf(RatiosOf(days, newest->date));
      // Without a sensor's ratios, clear days against the clear sky.
      return bySensor.first || !r.Site() ? bySensor : ClearSkyDegradationOf(sky);
    }
    std::vector<DatedRatio> shares;
    for (const InverterDay& d : InverterFiguresOver(InverterInputs(r, *first, yesterday, newest->date)))
      if (*inverter >= 1 && std::size_t(*inverter) <= d.inverters.size())
        if (const auto& s = d.inverters[std::size_t(*inverter - 1)].share) shares.push_back(DatedRatio{d.date, *s});
    Degradation byShare = DegradationOf(shares);
    byShare.method = DegradationMethod::InverterShare;
    return byShare;
  });
}

std::optional<std::vector<PlantProblemDay>> PlantProblemDays(ArchiveStore& store, const QString& plant,
                                                             std::optional<ArchiveDate> upTo, QString* error) {
  return Guarded(store, plant, error, [&](PlantRows& r) -> std::vector<PlantProblemDay> {
    const auto newest = r.NewestCycle();
    if (!newest) return {};
    const ArchiveDate end = upTo.value_or(newest->date);
    std::vector<ClearSkyDay> sky;
    const auto days = Days(r, ShiftDays(end, -kProblemHistory), end, newest, &sky, true);
    return ProblemDaysOf(days, sky, end, *newest);
  });
}

std::optional<std::vector<QString>> ArchivePlants(ArchiveStore& store, QString* error) {
  try {
    return ReadPlantNames(store.Connection());
  } catch (const ArchiveFailure& f) {
    if (error) *error = ReadFailure(f);
    return std::nullopt;
  }
}

std::optional<std::vector<FleetRow>> Fleet(ArchiveStore& store, std::optional<ArchiveDate> date, QString* error) {
  ArchiveConnection& connection = store.Connection();
  const ArchiveReads reads(connection);
  std::vector<FleetPlant> plants;
  try {
    plants = ReadFleetRows(connection, date, kProblemHistory);
  } catch (const ArchiveFailure& f) {
    if (error) *error = ReadFailure(f);
    return std::nullopt;
  }
  std::vector<FleetRow> out;
  out.reserve(plants.size());
  for (const FleetPlant& p : plants) {
    FleetRow row{p.name, {}, {}, {}, {}, {}, 0};
    const std::optional<ArchiveDate> on = date ? date : p.rows.newest ? std::optional(p.rows.newest->date) : std::nullopt;
    if (!on) {
      out.push_back(std::move(row));
      continue;
    }
    row.lastCycle = p.upTo;
    // One set of days serves the 30 days and the plant problem's history.
    const auto days = DaysOf(p.rows, ShiftDays(*on, -kProblemHistory), *on);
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
    if (p.rows.newest) {
      // Without a sensor's ratio the plant problem is judged against the
      // clear sky at the plant's site, when it has one: read on its own.
      std::vector<ClearSkyDay> sky;
      const bool sensor = std::any_of(days.begin(), days.end(),
                                      [](const DayPerformance& d) { return d.performanceRatio.has_value(); });
      if (!sensor) {
        const auto read = Guarded(connection, p.name, error, [&](PlantRows& r) {
          std::vector<ClearSkyDay> own;
          if (r.Site()) Days(r, ShiftDays(*on, -kProblemHistory), *on, p.rows.newest, &own, true);
          return own;
        });
        if (!read) return std::nullopt;
        sky = *read;
      }
      const auto problem = ProblemDaysOf(days, sky, *on, *p.rows.newest);
      if (!problem.empty() && problem.back().open) row.problems.push_back(kPlantProblemSubject);
    }
    out.push_back(std::move(row));
  }
  return out;
}
