/*
 * Computes plant and inverter figures in memory from rows passed in, keeping no state between
 * calls. Day figures come first and are then pooled into longer periods. Inverter days are walked
 * once, with a growing history of shares that supplies each day's normal share, and the normal
 * shares in turn set the availability thresholds. Degradation and the plant problem both start
 * from dated ratios. The walks that look back over a window need ascending dates, since they stop
 * at the first entry that is too old. Missing values stay empty optionals, so that no data is not
 * mistaken for zero.
 */
#include "PerformanceFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

namespace {

// Empty means the row says nothing about the rated power, which the caller treats differently from
// a stored 0.
std::optional<std::uint32_t> RatedWord(const SettingsRow& row) {
  for (const auto& [word, value] : row.words)
    if (word == SettingsKey(PlantLayout::kRatedPower)) return value;
  return std::nullopt;
}

// The sum stays empty until a first value arrives, so a period without data differs from one that
// adds up to 0.
void Add(std::optional<double>& sum, double value) { sum = sum.value_or(0) + value; }

// The text is both the label shown and the key by which days are grouped.
std::string PeriodText(const ArchiveDate& d, PerformancePeriod by) {
  char text[16];
  switch (by) {
    case PerformancePeriod::Day: return ArchiveDateText(d);
    case PerformancePeriod::Month: std::snprintf(text, sizeof text, "%04d-%02d", d.year, d.month); break;
    case PerformancePeriod::Year: std::snprintf(text, sizeof text, "%04d", d.year); break;
  }
  return text;
}

// The finite ratios of the latest `count` entries before `index` within
// `window` days of it, into `out`; `day` holds each entry's day number.
void Preceding(const std::vector<DatedRatio>& list, const std::vector<long long>& day, std::size_t index, int count,
               int window, std::vector<double>& out) {
  out.clear();
  // The test comes before the decrement, so the walk starts at index - 1 and ends at 0 without
  // wrapping the unsigned counter. Entries that are not finite do not use up the count.
  for (std::size_t i = index; i-- > 0 && int(out.size()) < count;) {
    if (day[index] - day[i] > window) break;
    if (std::isfinite(list[i].ratio)) out.push_back(list[i].ratio);
  }
}

// The inverters' normal shares and the plant problem both use these limits, so changing one moves
// both results.
constexpr int kHistoryDays = 90;
constexpr int kHistoryCount = 30;
constexpr int kHistoryMinimum = 7;

// Interpolates between the two nearest entries of a non-empty ascending list. For 1000 values and
// p = 0.159, at is 158.841: the result lies 84.1 % of the way from entry 158 to entry 159.
double Percentile(const std::vector<double>& sorted, double p) {
  const double at = p * double(sorted.size() - 1);
  const auto below = std::size_t(std::floor(at));
  const auto above = std::min(below + 1, sorted.size() - 1);
  return sorted[below] + (sorted[above] - sorted[below]) * (at - double(below));
}

}  // namespace

int DaysBetween(const ArchiveDate& a, const ArchiveDate& b) { return int(DayNumber(b) - DayNumber(a)); }

std::optional<double> RatedPowerOn(const std::vector<SettingsRow>& settings, const ArchiveDate& day) {
  std::optional<std::uint32_t> found;
  for (const SettingsRow& row : settings) {
    const auto word = RatedWord(row);
    // A row without the word is passed over, so an older row that has it still counts.
    if (!word) continue;
    if (row.date <= day) {
      found = word;  // the day's own row, or the nearest before it so far
    } else {
      if (!found) found = word;  // the first one after it
      break;
    }
  }
  // A 0 in the chosen row gives no rated power, even if another row holds a usable one.
  if (!found || *found == 0) return std::nullopt;
  // The word counts tenths of a kWp: 98 is 9.8 kWp.
  return *found * 0.1;
}

std::optional<std::int64_t> IrradiationSumOf(const std::vector<SampleRow>& samples, int lastIndex) {
  if (lastIndex < 0 || lastIndex >= 144) return std::nullopt;
  std::array<bool, 144> seen{};
  std::int64_t sum = 0;
  int count = 0;
  for (const SampleRow& s : samples) {
    // Of several samples with the same index the first one counts. Repeats and indexes out of
    // range never raise the count, which is why comparing it with lastIndex + 1 below proves that
    // there is no gap.
    if (s.index < 0 || s.index > lastIndex || seen[std::size_t(s.index)]) continue;
    if (!s.irradiationWm2) return std::nullopt;  // no sensor
    seen[std::size_t(s.index)] = true;
    sum += *s.irradiationWm2;
    ++count;
  }
  if (count != lastIndex + 1) return std::nullopt;
  return sum;
}

DayPerformance PerformanceOfDay(const PerformanceDayInput& in) {
  DayPerformance out;
  out.date = in.date;
  out.energyKwh = in.energyKwh;
  out.ratedKwp = in.ratedKwp;
  // A ten-minute sample is a sixth of an hour and 1000 W make a kW, hence 6000: a sum of 24000 is
  // 4 kWh/m². With 10 kWp and 34 kWh the ratio is then 34 / (10 x 4) = 0.85.
  if (in.irradiationSum) out.irradiationKwhM2 = double(*in.irradiationSum) / 6000.0;
  if (in.energyKwh && in.ratedKwp && *in.ratedKwp > 0) {
    out.specificYield = *in.energyKwh / *in.ratedKwp;
    if (in.irradiationSum && *in.irradiationSum >= kMinimumIrradiationSum)
      out.performanceRatio = *in.energyKwh / (*in.ratedKwp * *out.irradiationKwhM2);
  }
  return out;
}

PeriodPerformance PerformanceOver(const std::vector<DayPerformance>& days, std::string period) {
  PeriodPerformance p{std::move(period), {}, {}, {}, {}, {}, {}, {}};
  double ratioEnergy = 0, ratioReference = 0;  // over the days with a ratio
  bool ratio = false;
  for (const DayPerformance& d : days) {
    if (d.energyKwh) Add(p.energyKwh, *d.energyKwh);
    if (d.irradiationKwhM2) Add(p.irradiationKwhM2, *d.irradiationKwhM2);
    // Each later day overwrites the value, so the newest one is kept only if the days ascend.
    if (d.ratedKwp) p.ratedKwp = d.ratedKwp;
    if (d.specificYield) Add(p.specificYield, *d.specificYield);
    // A ratio implies that energy, rated power and irradiation are set, as PerformanceOfDay
    // ensures; the dereferences below rely on it. Summing both sides weighs days by their
    // reference yield: 40 of 50 kWh and 2 of 5 kWh give 42 / 55 = 0.76, not the mean of 0.8 and
    // 0.4.
    if (d.performanceRatio) {
      ratio = true;
      ratioEnergy += *d.energyKwh;
      ratioReference += *d.ratedKwp * *d.irradiationKwhM2;
    }
  }
  if (ratio && ratioReference > 0) p.performanceRatio = ratioEnergy / ratioReference;
  std::vector<double> clearRatios;
  for (const DayPerformance& d : days) {
    if (!d.clear) continue;
    // The count becomes 0 once a day has been judged and found not clear; it stays empty when no
    // day was judged.
    p.clearDays = p.clearDays.value_or(0) + (*d.clear ? 1 : 0);
    if (*d.clear && d.clearSkyRatio) clearRatios.push_back(*d.clearSkyRatio);
  }
  p.clearSkyRatio = MedianOf(clearRatios);
  return p;
}

std::vector<PeriodPerformance> PerformanceByPeriod(const std::vector<DayPerformance>& days,
                                                   PerformancePeriod by) {
  std::vector<PeriodPerformance> out;
  std::vector<DayPerformance> period;
  std::string text;
  // Uses the label still held in text, so it must run before text takes the next period's label,
  // and only with at least one day collected.
  const auto close = [&] {
    out.push_back(PerformanceOver(period, text));
    // A day's row shows its own CSR, clear or not; a longer period's is the median of its clear days.
    if (by == PerformancePeriod::Day) out.back().clearSkyRatio = period.front().clearSkyRatio;
  };
  for (const DayPerformance& d : days) {
    if (!d.energyKwh && !d.irradiationKwhM2) continue;
    std::string next = PeriodText(d.date, by);
    // A new row starts whenever the label changes. Days out of order would split one month into
    // several rows.
    if (next != text && !period.empty()) {
      close();
      period.clear();
    }
    text = std::move(next);
    period.push_back(d);
  }
  if (!period.empty()) close();
  return out;
}

std::optional<double> FinestDayEnergy(std::optional<std::int64_t> daysRecordWh,
                                      std::optional<std::int64_t> invertersWh, int inverters) {
  if (!daysRecordWh) return std::nullopt;
  // Each figure may be off by half its step. With steps of 100 Wh for the day and 10 Wh per
  // inverter, three inverters may differ from the record by 50 + 3 x 5 = 65 Wh.
  const std::int64_t tolerance =
      PlantLayout::kDailyEnergyStepWh / 2 + std::int64_t(inverters) * (PlantLayout::kCounterEnergyStepWh / 2);
  if (invertersWh && inverters > 0 && std::abs(*invertersWh - *daysRecordWh) <= tolerance)
    return double(*invertersWh) / 1000.0;
  return double(*daysRecordWh) / 1000.0;
}

std::optional<double> MedianOf(std::vector<double> values) {
  std::erase_if(values, [](double v) { return !std::isfinite(v); });  // no order among them
  if (values.empty()) return std::nullopt;
  const std::size_t mid = values.size() / 2;
  // Afterwards nothing before mid is larger than values[mid], so the lower middle value is the
  // maximum of the front part. For 9, 1, 5, 2 the upper is 5, the lower 2 and the median 3.5.
  std::nth_element(values.begin(), values.begin() + long(mid), values.end());
  const double upper = values[mid];
  if (values.size() % 2) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + long(mid));
  return (lower + upper) / 2;
}

std::vector<InverterDay> InverterFiguresOver(const std::vector<InverterDayInput>& days) {
  std::vector<InverterDay> out;
  out.reserve(days.size());
  // Shares of the complete days so far, for the normal shares: (date, s_k by k - 1).
  struct ShareDay {
    ArchiveDate date;
    std::vector<std::optional<double>> shares;
  };
  std::vector<ShareDay> history;
  for (const InverterDayInput& in : days) {
    InverterDay day{in.date, std::nullopt, {}};
    // The smaller of the two numbers keeps every index below inside the energy list.
    const int n = std::min<int>(in.count, int(in.energyKwh.size()));
    // Such a day keeps its place in the result but stays out of the history, so partial energies
    // never shape a normal share.
    if (!in.complete || n <= 0) {
      out.push_back(day);
      continue;
    }
    std::vector<double> present;
    for (int k = 0; k < n; ++k)
      if (in.energyKwh[std::size_t(k)]) present.push_back(*in.energyKwh[std::size_t(k)]);
    day.medianKwh = MedianOf(present);
    // With a median of 0 no share is formed, so a day without production teaches nothing about
    // what is normal.
    const double m = day.medianKwh.value_or(0);

    ShareDay shares{in.date, std::vector<std::optional<double>>(std::size_t(n))};
    for (int k = 0; k < n; ++k) {
      InverterFigures f;
      f.inverter = k + 1;
      f.energyKwh = in.energyKwh[std::size_t(k)];
      if (f.energyKwh && m > 0) f.share = *f.energyKwh / m;
      shares.shares[std::size_t(k)] = f.share;
      // The normal share: shares >= 0.5 of the latest 30 complete days within 90 days.
      std::vector<double> normal;
      // Shares below 0.5 are left out so that outages do not lower the normal an inverter is
      // measured against. They do not use up the 30 places either; the walk just goes further
      // back, up to the 90 days.
      for (std::size_t i = history.size(); i-- > 0 && int(normal.size()) < kHistoryCount;) {
        if (DaysBetween(history[i].date, in.date) > kHistoryDays) break;
        const auto& s = history[i].shares;
        // Earlier days may have had fewer inverters, hence the size test.
        if (std::size_t(k) < s.size() && s[std::size_t(k)] && *s[std::size_t(k)] >= 0.5)
          normal.push_back(*s[std::size_t(k)]);
      }
      if (int(normal.size()) >= kHistoryMinimum && day.medianKwh) {
        f.normalShare = MedianOf(normal);
        f.expectedKwh = *f.normalShare * m;
        // With a normal share of 0.95 and a median of 20 kWh, 19 kWh are expected: 12 kWh means 7
        // lost, 21 kWh means 0. A missing energy leaves the loss empty and does not count as a
        // full loss.
        if (f.energyKwh) f.lostKwh = std::max(0.0, *f.expectedKwh - *f.energyKwh);
      }
      // Count lists that are short or empty read as 0 minutes, which leaves the availability
      // empty.
      f.countedMinutes = std::size_t(k) < in.countedMinutes.size() ? in.countedMinutes[std::size_t(k)] : 0;
      f.upMinutes = std::size_t(k) < in.upMinutes.size() ? in.upMinutes[std::size_t(k)] : 0;
      if (f.countedMinutes >= kAvailabilityMinimumMinutes)
        f.availability = double(f.upMinutes) / f.countedMinutes;
      day.inverters.push_back(f);
    }
    // Added only after the day's own figures are done, so a day is never part of its own normal
    // share.
    history.push_back(std::move(shares));
    out.push_back(std::move(day));
  }
  return out;
}

// Days from `day` onwards are dropped, which leaves the running day last in the list, where back()
// picks it up. It is marked complete because it would otherwise get no figures.
InverterDay InverterFiguresSoFar(const std::vector<InverterDayInput>& before, const ArchiveDate& day,
                                 std::vector<std::optional<double>> energyKwh) {
  std::vector<InverterDayInput> days;
  days.reserve(before.size() + 1);
  for (const InverterDayInput& d : before)
    if (d.date < day) days.push_back(d);
  InverterDayInput today;
  today.date = day;
  today.complete = true;
  today.count = int(energyKwh.size());
  today.energyKwh = std::move(energyKwh);
  days.push_back(std::move(today));
  return InverterFiguresOver(days).back();
}

// Reads nothing but the normal shares, and these do not depend on minute counts. The thresholds
// can therefore be worked out from a first pass, before the minutes are counted.
std::vector<std::optional<std::int64_t>> AvailabilityThresholds(const InverterDay& day, double ratedKwp) {
  std::vector<std::optional<std::int64_t>> out(day.inverters.size());
  if (!std::isfinite(ratedKwp) || ratedKwp <= 0) return out;
  double shares = 0;
  for (const InverterFigures& f : day.inverters) shares += f.normalShare.value_or(1.0);
  const double plantFloor = kAvailabilityWattsPerKwp * ratedKwp;
  for (std::size_t k = 0; k < day.inverters.size(); ++k) {
    const double normal = day.inverters[k].normalShare.value_or(1.0);
    // Written as a negation so that a NaN is skipped as well.
    if (!(normal > 0)) continue;
    // power x s*_k / shares >= steps, as a power; the minute powers are whole watts.
    const double part = kAvailabilityExpectedSteps * PlantLayout::kPowerStepW;
    // The expected part, power x normal / shares, is solved for the power. Four inverters at 1.0
    // each need 4 x part; one at 0.5 in a total of 3.5 needs 7 x part. The plant floor applies
    // where it is higher, such as 490 W for 9.8 kWp.
    const double from = std::max(plantFloor, part * shares / normal);
    // The small deduction keeps rounding noise just above a whole watt from raising the threshold
    // by one. The upper bound keeps the conversion to an integer in range.
    if (std::isfinite(from) && from < 1e15) out[k] = std::int64_t(std::ceil(from - 1e-9));
  }
  return out;
}

std::vector<InverterFigures> InverterFiguresSummed(const std::vector<InverterDay>& days) {
  std::vector<InverterFigures> out;
  for (const InverterDay& day : days) {
    for (const InverterFigures& f : day.inverters) {
      while (int(out.size()) < f.inverter) out.push_back(InverterFigures{int(out.size()) + 1});
      // Inverter numbers start at 1, and the loop above has grown the list far enough; a number
      // that never occurs keeps an empty entry.
      InverterFigures& sum = out[std::size_t(f.inverter - 1)];
      if (f.energyKwh) Add(sum.energyKwh, *f.energyKwh);
      if (f.expectedKwh) Add(sum.expectedKwh, *f.expectedKwh);
      if (f.lostKwh) Add(sum.lostKwh, *f.lostKwh);
      sum.countedMinutes += f.countedMinutes;
      sum.upMinutes += f.upMinutes;
    }
  }
  // Taken from the summed minutes, not from the days' own values: two days with 12 and 15 counted
  // minutes have no availability each, but 27 minutes together are enough.
  for (InverterFigures& f : out)
    if (f.countedMinutes >= kAvailabilityMinimumMinutes) f.availability = double(f.upMinutes) / f.countedMinutes;
  return out;
}

Degradation DegradationOf(const std::vector<DatedRatio>& given) {
  std::vector<DatedRatio> ratios;
  std::copy_if(given.begin(), given.end(), std::back_inserter(ratios),
               [](const DatedRatio& r) { return std::isfinite(r.ratio); });
  Degradation out;
  if (ratios.empty()) return out;
  out.first = ratios.front().date;
  out.last = ratios.back().date;

  std::vector<double> firstYear;
  // The first 365 ratios by count, which span more than a calendar year when days are missing.
  for (std::size_t i = 0; i < ratios.size() && i < 365; ++i) firstYear.push_back(ratios[i].ratio);
  const double reference = MedianOf(firstYear).value_or(0);

  std::map<ArchiveDate, double> byDate;
  for (const DatedRatio& r : ratios) byDate[r.date] = r.ratio;
  std::vector<double> changes;
  for (const DatedRatio& r : ratios) {
    if (r.date.month == 2 && r.date.day == 29) continue;
    const auto before = byDate.find(ArchiveDate{r.date.year - 1, r.date.month, r.date.day});
    if (before == byDate.end() || reference == 0) continue;
    // Each change is measured against the same reference, not against the earlier day: from 0.80
    // to 0.792 with a reference of 0.80 is -1 %.
    const double change = 100.0 * (r.ratio - before->second) / reference;
    if (std::isfinite(change)) changes.push_back(change);
  }
  // Set before the test below, so the number of pairs and the date range are reported even when no
  // rate can be given.
  out.pairs = int(changes.size());
  if (DaysBetween(*out.first, *out.last) < 730 || out.pairs < 180) return out;

  SetYearOnYearRate(changes, out);
  return out;
}

// An empty list leaves `out` untouched. The block length must be at least 1, as it is a divisor
// below.
void SetYearOnYearRate(const std::vector<double>& changes, Degradation& out, int blockLength) {
  if (changes.empty()) return;
  out.determinable = true;
  out.ratePctPerYear = *MedianOf(changes);
  // Circular block bootstrap: blocks of `blockLength` in date order, each starting at
  // mt() % N of one generator seeded 1, wrapping around; the first N values
  // of the blocks form one resample.
  const std::size_t n = changes.size();
  // Rounded up so that the blocks cover n: 200 changes in blocks of 30 need 7, and the last one
  // gives only 20 values.
  const std::size_t blocks = (n + std::size_t(blockLength) - 1) / std::size_t(blockLength);
  // A resample's median from how often it takes each value's rank: no sorting
  // of a thousand resamples.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return changes[a] < changes[b]; });
  // The inverse of order: from a change's place in date order to its place by size. Drawing can
  // then follow the dates while counting follows the sizes.
  std::vector<std::size_t> rank(n);
  for (std::size_t r = 0; r < n; ++r) rank[order[r]] = r;
  // Finds the value at a position of the sorted resample without building it. Counts of 2, 0, 1
  // put rank 0 at positions 0 and 1, and rank 2 at position 2.
  const auto valueAt = [&](const std::vector<int>& counts, std::size_t position) {
    std::size_t seen = 0;
    for (std::size_t r = 0; r < n; ++r) {
      seen += std::size_t(counts[r]);
      if (seen > position) return changes[order[r]];
    }
    return changes[order[n - 1]];
  };
  // The fixed seed gives the same interval for the same changes on every run.
  std::mt19937 mt(1);
  std::vector<double> medians;
  medians.reserve(kBootstrapResamples);
  std::vector<int> counts(n);
  for (int b = 0; b < kBootstrapResamples; ++b) {
    std::fill(counts.begin(), counts.end(), 0);
    std::size_t taken = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
      const std::size_t start = mt() % n;
      for (std::size_t j = 0; j < std::size_t(blockLength) && taken < n; ++j, ++taken) ++counts[rank[(start + j) % n]];
    }
    medians.push_back(n % 2 ? valueAt(counts, n / 2) : (valueAt(counts, n / 2 - 1) + valueAt(counts, n / 2)) / 2);
  }
  // Percentile needs ascending values.
  std::sort(medians.begin(), medians.end());
  out.lowPctPerYear = Percentile(medians, 0.159);
  out.highPctPerYear = Percentile(medians, 0.841);
}

std::vector<PlantProblemDay> PlantProblemOver(const std::vector<DatedRatio>& ratios) {
  std::vector<PlantProblemDay> out;
  out.reserve(ratios.size());
  std::vector<long long> day;  // day numbers, worked out once: a fleet follows 400 days of each plant
  day.reserve(ratios.size());
  for (const DatedRatio& r : ratios) day.push_back(DayNumber(r.date));
  std::vector<double> before;
  std::optional<double> kept;  // the reference while the problem is open
  for (std::size_t i = 0; i < ratios.size(); ++i) {
    // The reference is copied in before the day is judged, so the day that clears the problem
    // still shows what it was measured against.
    PlantProblemDay entry{ratios[i].date, false, false, false, kept};
    const double ratio = ratios[i].ratio;
    if (!std::isfinite(ratio)) {
      // not a ratio: changes nothing
    } else if (kept) {
      // The gap between the two limits stops the problem from flickering: with a reference of 0.80
      // it is raised below 0.56 and cleared from 0.68, and a ratio of 0.60 changes neither state.
      if (ratio >= 0.85 * *kept) {
        entry.cleared = true;
        kept.reset();
      }
    } else {
      // Looks back only while no problem is open. During one the reference stays frozen, so a long
      // run of poor days cannot lower the level needed to clear it.
      Preceding(ratios, day, i, kHistoryCount, kHistoryDays, before);
      // The median is at most the largest ratio: at or above 0.7 x that, the
      // day raises nothing and needs no median.
      if (int(before.size()) >= kHistoryMinimum && ratio < 0.7 * *std::max_element(before.begin(), before.end())) {
        const double reference = *MedianOf(before);
        if (ratio < 0.7 * reference) {
          entry.raised = true;
          kept = reference;
          entry.reference = reference;
        }
      }
    }
    entry.open = kept.has_value();
    out.push_back(entry);
  }
  return out;
}
