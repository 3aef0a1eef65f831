/*
 * Builds the clear-sky curve of a site's day, tests the power samples against it, and derives an
 * expected energy, a problem state and a degradation rate from the days that pass. ClearSkyDayOf
 * condenses a day into one record. The functions over several days walk these records in the given
 * order and skip those that Counts rejects, so the days must come in ascending order.
 */
#include "ClearDays.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <map>

int LoggerUtcOffsetMinutes(const PlantSite& site, const ArchiveDate& date, int minuteOfDay) {
  const QTimeZone zone(site.timeZone.toUtf8());
  const QDate day(date.year, date.month, date.day);
  // The offset comes in seconds. For a zone such as Europe/Berlin this gives 60 in July too, while
  // a logger that follows daylight saving time gets 120 from the line below.
  if (!site.loggerDst)
    return zone.standardTimeOffset(QDateTime(day, QTime(12, 0), Qt::UTC)) / 60;
  return QDateTime(day, QTime(minuteOfDay / 60, minuteOfDay % 60), zone).offsetFromUtc() / 60;
}

sky::ClearSkyDay ClearSkyOfSiteDay(const PlantSite& site, const ArchiveDate& date) {
  const sky::Site where{site.latitudeDeg, site.longitudeDeg, site.altitudeM, {site.tiltDeg, site.azimuthDeg}};
  const int atStart = LoggerUtcOffsetMinutes(site, date, 0);
  const int atEnd = LoggerUtcOffsetMinutes(site, date, 24 * 60 - 1);
  // Equal offsets at the first and last minute are taken as one offset for the whole day.
  // Otherwise each slot asks for its own.
  if (atStart == atEnd) return sky::ClearSkyOfDay(where, date.year, date.month, date.day, atStart);
  // The day the clock changes.
  return sky::ClearSkyOfDay(where, date.year, date.month, date.day,
                            [&](int minute) { return LoggerUtcOffsetMinutes(site, date, minute); });
}

ClearDayTest ClearDayTestOf(const sky::ClearSkyDay& sky, const DayPowerSamples& powerW, double ratedKwp) {
  ClearDayTest t;
  std::vector<double> poa, power;
  for (int i = 0; i < sky::kSlotsPerDay; ++i) {
    // Written as a negation so that a NaN irradiance is skipped as well.
    if (!(sky[std::size_t(i)].poa > kClearSkyMinimumPoa)) continue;
    ++t.skySlots;
    // A missing or non-finite sample has already been counted as a sky slot, so gaps lower the
    // coverage.
    if (const auto& p = powerW[std::size_t(i)]; p && std::isfinite(*p)) {
      poa.push_back(sky[std::size_t(i)].poa);
      power.push_back(*p);
    }
  }
  t.sampled = int(poa.size());
  // Two differing points always correlate perfectly, hence the minimum of three. The early return
  // leaves both figures empty and the day not clear.
  if (t.skySlots == 0 || poa.size() < 3 || !(ratedKwp > 0)) return t;

  const double n = double(poa.size());
  double meanPoa = 0, meanPower = 0;
  for (std::size_t i = 0; i < poa.size(); ++i) meanPoa += poa[i] / n, meanPower += power[i] / n;
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < poa.size(); ++i) {
    sxy += (poa[i] - meanPoa) * (power[i] - meanPower);
    sxx += (poa[i] - meanPoa) * (poa[i] - meanPoa);
    syy += (power[i] - meanPower) * (power[i] - meanPower);
  }
  // A flat curve (all power equal) has no correlation: not clear.
  if (sxx > 0 && syy > 0) t.correlation = sxy / std::sqrt(sxx * syy);

  double meanRatio = 0;
  std::vector<double> ratios;
  for (std::size_t i = 0; i < poa.size(); ++i) {
    // 6400 W from 10 kWp at 800 W/m² gives 6400 / 8000 = 0.8.
    ratios.push_back(power[i] / (ratedKwp * poa[i]));  // W / (kWp x W/m² / 1000) = power / (P0 x poa / 1000)
    meanRatio += ratios.back() / n;
  }
  if (meanRatio > 0) {
    double squares = 0;
    for (double r : ratios) squares += (r - meanRatio) * (r - meanRatio);
    // Dividing by the mean makes the spread relative: a plant that steadily gives 60 % of its
    // rating can still have a clear day. A mean of zero or less leaves the variation empty, which
    // fails the test below.
    t.variation = std::sqrt(squares / n) / meanRatio;
  }
  // Of 60 sky slots, at least 48 need a sample.
  t.clear = double(t.sampled) >= kClearDayMinimumCoverage * double(t.skySlots) && t.correlation &&
            *t.correlation >= kClearDayMinimumCorrelation && t.variation && *t.variation <= kClearDayMaximumVariation;
  return t;
}

ClearSkyDay ClearSkyDayOf(const ArchiveDate& date, const sky::ClearSkyDay& sky, const DayPowerSamples& powerW,
                          std::optional<double> energyKwh, std::optional<double> ratedKwp) {
  ClearSkyDay d{date, false, sky::ClearSkyPlaneIrradiation(sky), energyKwh, ratedKwp, {}};
  if (!ratedKwp || !(*ratedKwp > 0)) return d;
  d.clear = ClearDayTestOf(sky, powerW, *ratedKwp).clear;
  // 40 kWh from 10 kWp under 5 kWh/m² gives 0.8. The ratio is also set for days that are not
  // clear, which is why Counts checks both.
  if (energyKwh && d.clearSkyKwhM2 > 0) d.ratio = *energyKwh / (*ratedKwp * d.clearSkyKwhM2);
  return d;
}

namespace {
// A ratio from ClearSkyDayOf implies a rated power above zero, and ClearSkyExpectations relies on
// that when it dereferences ratedKwp.
bool Counts(const ClearSkyDay& d) { return d.clear && d.ratio && std::isfinite(*d.ratio); }
}  // namespace

std::vector<ClearSkyExpectation> ClearSkyExpectations(const std::vector<ClearSkyDay>& days) {
  std::vector<ClearSkyExpectation> out;
  std::vector<double> before;  // the clear days' ratios so far, in order
  for (const ClearSkyDay& d : days) {
    if (!Counts(d)) continue;
    ClearSkyExpectation e{d.date, {}, {}};
    if (int(before.size()) >= kClearSkyHistoryMinimum) {
      // With 34 earlier ratios this starts at index 4 and takes the last 30.
      const std::size_t from = before.size() > std::size_t(kClearSkyHistoryCount) ? before.size() - kClearSkyHistoryCount : 0;
      e.reference = MedianOf(std::vector<double>(before.begin() + long(from), before.end()));
      e.expectedKwh = *d.ratedKwp * d.clearSkyKwhM2 * *e.reference;
    }
    // Added only after the reference is formed, so a day is never measured against itself.
    before.push_back(*d.ratio);
    out.push_back(e);
  }
  return out;
}

std::vector<PlantProblemDay> ClearSkyProblemOver(const std::vector<ClearSkyDay>& days) {
  const std::vector<ClearSkyExpectation> expected = ClearSkyExpectations(days);
  std::vector<PlantProblemDay> out;
  std::optional<double> kept;  // the reference while the problem is open
  std::size_t e = 0;
  for (const ClearSkyDay& d : days) {
    if (!Counts(d)) continue;
    // The index stays in step because ClearSkyExpectations filters with the same Counts. A
    // different filter in either place would pair days with the wrong reference.
    const ClearSkyExpectation& x = expected[e++];
    PlantProblemDay day{d.date, false, false, false, kept};
    // The reference is frozen while the problem is open, since weak days would otherwise pull the
    // median down until they looked normal. With 0.80 kept, the limit is 0.85 x 0.80 = 0.68: a
    // ratio of 0.65 stays open and 0.70 clears. The clearing day still carries the old reference,
    // copied before the reset.
    if (kept) {
      if (*d.ratio >= kClearSkyProblemShare * *kept) {
        day.cleared = true;
        kept.reset();
      }
    } else if (x.reference && *d.ratio < kClearSkyProblemShare * *x.reference) {
      day.raised = true;
      kept = x.reference;
      day.reference = x.reference;
    }
    day.open = kept.has_value();
    out.push_back(day);
  }
  return out;
}

Degradation ClearSkyDegradationOf(const std::vector<ClearSkyDay>& days) {
  Degradation out;
  out.method = DegradationMethod::ClearSky;
  std::map<int, std::vector<double>> byMonth;  // year x 12 + month - 1
  for (const ClearSkyDay& d : days) {
    if (!Counts(d)) continue;
    if (!out.first) out.first = d.date;
    out.last = d.date;
    byMonth[d.date.year * 12 + d.date.month - 1].push_back(*d.ratio);
  }
  std::map<int, double> medians;
  for (auto& [month, ratios] : byMonth)
    if (int(ratios.size()) >= kClearSkyMonthMinimumDays) medians[month] = *MedianOf(std::move(ratios));
  std::vector<double> changes;
  // A median of 0.78 against 0.80 a year earlier gives -2.5 %. A month without a counterpart 12
  // keys before it adds no change.
  for (const auto& [month, median] : medians)
    if (const auto before = medians.find(month - 12); before != medians.end() && before->second > 0)
      changes.push_back(100.0 * (median - before->second) / before->second);
  out.pairs = int(changes.size());
  // The span runs from first to last month inclusive, with gaps allowed: January of one year to
  // December of the next is 24. On this return the dates and the pair count are already filled in.
  if (medians.empty() || medians.rbegin()->first - medians.begin()->first + 1 < kClearSkyDegradationMonths ||
      changes.empty())
    return out;
  // A monthly change stands for a month of daily ones: blocks of one month,
  // else fewer than 30 changes would all fall into every resample.
  SetYearOnYearRate(changes, out, 1);
  return out;
}
