#pragma once
// The plant's performance from archived rows alone: rated power, irradiation,
// specific yield and performance ratio per day, month and year; each
// inverter's share, expected and lost energy and availability; degradation
// year on year; the plant problem "Anlage unter Erwartung". Pure code: the
// queries (PerformanceQueries.h) gather the rows, nothing here touches a
// database or a clock. The ratio is not temperature-corrected (the logger
// keeps no module temperature per interval).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveRecords.h"
#include "PlantLayout.h"

// A day's irradiation sum S below this (W/m² over ten-minute samples, i.e.
// H below 0.5 kWh/m²) gives no ratio: a dark day's ratio is noise.
inline constexpr std::int64_t kMinimumIrradiationSum = 3000;

// ---- Plant: days and periods ----

// The rated power P0 of a day, kWp: the day's settings row, else the nearest
// one before it, else the first one after it; none when that word is 0 or no
// row holds it. `settings` in ascending date order.
std::optional<double> RatedPowerOn(const std::vector<SettingsRow>& settings, const ArchiveDate& day);

// S of a day's samples (any order): empty unless every index 0..lastIndex has
// an irradiation value (143 for a day that has ended, the running ten minutes
// for today).
std::optional<std::int64_t> IrradiationSumOf(const std::vector<SampleRow>& samples, int lastIndex);

// What a day's rows give: E (the days record, today the newest cycle), P0, S.
struct PerformanceDayInput {
  ArchiveDate date;
  std::optional<double> energyKwh;
  std::optional<double> ratedKwp;
  std::optional<std::int64_t> irradiationSum;
};

struct DayPerformance {
  ArchiveDate date;
  std::optional<double> energyKwh;
  std::optional<double> irradiationKwhM2;    // H = S / 6000
  std::optional<double> ratedKwp;            // P0
  std::optional<double> specificYield;       // Yf = E / P0
  std::optional<double> performanceRatio;    // E / (P0 x H), only when S >= 3000
  // Where a site is stored (ClearDays.h): whether the day was clear, and
  // CSR = E / (P0 x Hcs); both empty without a site and for today.
  std::optional<bool> clear;
  std::optional<double> clearSkyRatio;
  bool operator==(const DayPerformance&) const = default;
};
DayPerformance PerformanceOfDay(const PerformanceDayInput& input);

// E of an ended day, kWh, as finely as the logger gives it: the sum of the n
// inverters' day totals (0.01 kWh each) when it agrees with the days record
// (0.1 kWh) within both roundings, else the days record. A small plant's days
// record moves in steps too coarse for a ratio's year-on-year change.
std::optional<double> FinestDayEnergy(std::optional<std::int64_t> daysRecordWh,
                                      std::optional<std::int64_t> invertersWh, int inverters);

struct PeriodPerformance {
  std::string period;                       // YYYY-MM-DD, YYYY-MM or YYYY
  std::optional<double> energyKwh;          // sum of E
  std::optional<double> irradiationKwhM2;   // sum of H
  std::optional<double> ratedKwp;           // the period's newest P0
  std::optional<double> specificYield;      // sum of E / P0 over days with both
  std::optional<double> performanceRatio;   // sum E / sum (P0 x H) over days with a ratio
  std::optional<int> clearDays;             // with a site: how many days were clear
  std::optional<double> clearSkyRatio;      // and the median CSR of those
  bool operator==(const PeriodPerformance&) const = default;
};
// The pooled figures of any set of days.
PeriodPerformance PerformanceOver(const std::vector<DayPerformance>& days, std::string period);
// Days in ascending order; days with neither E nor H are left out.
std::vector<PeriodPerformance> PerformanceByPeriod(const std::vector<DayPerformance>& days,
                                                   PerformancePeriod by);

// ---- Inverters ----

// A day's inverter rows. Only a day that has ended and whose last cycle shows
// plant power 0 is `complete` (else its rows may be partial: no figures).
struct InverterDayInput {
  ArchiveDate date;
  bool complete = false;
  int count = 0;                                      // n, CounterCount of the day
  std::vector<std::optional<double>> energyKwh;       // E_k at k - 1; size n
  std::optional<double> ratedKwp;                     // P0
  // Per inverter (at k - 1): the day's minute rows that count for its
  // availability (AvailabilityThresholds), and of those the rows in which its
  // power is above 0.
  std::vector<int> countedMinutes;
  std::vector<int> upMinutes;
};
// A day's minute rows count for availability from this sum, W per kWp of P0.
inline constexpr double kAvailabilityWattsPerKwp = 50;
// ... and for inverter k only when its expected part of the sum is at least
// this many of the logger's power steps. The logger rounds: an inverter
// reads 0 below half a step. At one step a healthy inverter facing west,
// which makes half its day's share and less in the morning, read 0 in some
// 2 % of its counted minutes; at one and a half it needs less than a third.
inline constexpr double kAvailabilityExpectedSteps = 1.5;
inline constexpr int kAvailabilityMinimumMinutes = 20;

struct InverterFigures {
  int inverter = 0;                          // k
  std::optional<double> energyKwh;           // E_k
  std::optional<double> share;               // s_k = E_k / M
  std::optional<double> normalShare;         // s*_k
  std::optional<double> expectedKwh;         // X_k = s*_k x M
  std::optional<double> lostKwh;             // max(0, X_k - E_k)
  std::optional<double> availability;        // A_k, with >= 20 counted minute rows
  int countedMinutes = 0;                    // rows that count for inverter k
  int upMinutes = 0;                         // of those, inverter k above 0 W
};
struct InverterDay {
  ArchiveDate date;
  std::optional<double> medianKwh;           // M; empty on a day that is not complete
  std::vector<InverterFigures> inverters;    // k = 1..n; empty on a day that is not complete
};

// The median of a list (mean of the middle two for an even count); empty for none.
std::optional<double> MedianOf(std::vector<double> values);

// Figures of every day, in the given (ascending) order. A day's normal shares
// come from the complete days before it in the list: feed 90 days before the
// first day wanted.
std::vector<InverterDay> InverterFiguresOver(const std::vector<InverterDayInput>& days);

// A day that has not ended, from its energies so far (E_k at k - 1, n of
// them), taken as if it had: its shares against the normal shares learned
// from `before` (days before it, as InverterFiguresOver takes them). No
// availability: it has no minute counts.
InverterDay InverterFiguresSoFar(const std::vector<InverterDayInput>& before, const ArchiveDate& day,
                                 std::vector<std::optional<double>> energyKwh);

// The plant power, W, from which a minute row in which all n inverters have a
// value counts for inverter k's availability (at k - 1): 50 W per kWp of P0,
// and k's expected part of it, power x s*_k / (the sum of s*_j), at least 1.5
// of the logger's power steps (a smaller part may read 0 W while the inverter
// produces: such a minute is neither up nor down). An inverter without a
// normal share (a young archive, or one down for longer than the 90 days its
// normal is learned from) is taken as a typical one, s* = 1, so a dead
// inverter still shows as down. None without a usable P0. `day` as
// InverterFiguresOver gives it.
std::vector<std::optional<std::int64_t>> AvailabilityThresholds(const InverterDay& day, double ratedKwp);

// A period's sums of E, X and L and its pooled availability, per inverter.
std::vector<InverterFigures> InverterFiguresSummed(const std::vector<InverterDay>& days);

// ---- Degradation ----

struct DatedRatio {
  ArchiveDate date;
  double ratio = 0;
};
// What a degradation rate was computed from: the sensor's daily ratios, clear
// days' yield against the clear sky, or an inverter's shares of the plant.
enum class DegradationMethod { PerformanceRatio, ClearSky, InverterShare };
struct Degradation {
  DegradationMethod method = DegradationMethod::PerformanceRatio;
  bool determinable = false;                // else "noch nicht bestimmbar"
  int pairs = 0;                            // N, the year-on-year pairs
  std::optional<ArchiveDate> first, last;   // the days with a ratio
  double ratePctPerYear = 0, lowPctPerYear = 0, highPctPerYear = 0;  // median, 68 % interval
};
inline constexpr int kBootstrapResamples = 1000;
inline constexpr int kBootstrapBlock = 30;
// Year-on-year rate over ended days' ratios (the plant's PR, or an inverter's
// E_k / M) in ascending date order; 29 February has no partner. Determinable
// when the days span at least 730 days and there are at least 180 pairs.
Degradation DegradationOf(const std::vector<DatedRatio>& ratios);
// The median of year-on-year changes (%) and its seeded circular block
// bootstrap interval, into `out` (which becomes determinable). `blockLength`: the
// values a bootstrap block holds (30 days; one for monthly values, whose one
// value stands for a month of days).
void SetYearOnYearRate(const std::vector<double>& changes, Degradation& out, int blockLength = kBootstrapBlock);

// ---- The plant problem "Anlage unter Erwartung" ----

inline constexpr const char* kPlantProblemText = "Anlage unter Erwartung";
struct PlantProblemDay {
  ArchiveDate date;
  bool open = false;                        // after this day
  bool raised = false, cleared = false;     // on this day
  std::optional<double> reference;          // the median PR it was raised against
};
// Over ended days' PR in ascending order: raised on a day below 0.7 x the
// median of the latest 30 ratios before it within 90 days (at least 7); that
// median is kept while open; cleared by the next day at or above 0.85 x it.
std::vector<PlantProblemDay> PlantProblemOver(const std::vector<DatedRatio>& ratios);

// ---- Calendar ----

// Days from a to b (b - a).
int DaysBetween(const ArchiveDate& a, const ArchiveDate& b);
