#pragma once
// Judging a plant by the cloudless sky over its site, for plants without an
// irradiation sensor: which days were clear (the plant's own ten-minute power
// followed the clear-sky curve), the clear-sky ratio CSR = E / (P0 x Hcs), the
// energy a clear day should have given, the plant problem on clear days, and
// degradation from clear days' monthly CSR. Pure over rows and a site.

#include <array>
#include <optional>
#include <vector>

#include "ArchiveRecords.h"
#include "ClearSky.h"
#include "PerformanceFigures.h"
#include "PlantSites.h"

// The logger's clock minus UTC at minute `minuteOfDay` of a logger date, in
// minutes: the zone's standard time all year unless the logger follows
// daylight saving time.
int LoggerUtcOffsetMinutes(const PlantSite& site, const ArchiveDate& date, int minuteOfDay);

// The 144 slots of a logger day at a site.
sky::ClearSkyDay ClearSkyOfSiteDay(const PlantSite& site, const ArchiveDate& date);

// ---- Clear days ----

inline constexpr double kClearSkyMinimumPoa = 200;     // W/m²: slots below it are not judged
inline constexpr double kClearDayMinimumCoverage = 0.8;
inline constexpr double kClearDayMinimumCorrelation = 0.98;
inline constexpr double kClearDayMaximumVariation = 0.10;

// A day's ten-minute power samples, W, at their index; empty: no sample.
using DayPowerSamples = std::array<std::optional<double>, sky::kSlotsPerDay>;

struct ClearDayTest {
  int skySlots = 0;                       // slots with poa above 200 W/m²
  int sampled = 0;                        // of those, with a sample
  std::optional<double> correlation;      // of power with poa over the sampled ones
  std::optional<double> variation;        // coefficient of variation of power / (P0 x poa / 1000)
  bool clear = false;
};
// Clear when the sampled slots are at least 80 % of the sky slots, the
// correlation is at least 0.98 and the variation at most 0.10.
ClearDayTest ClearDayTestOf(const sky::ClearSkyDay& sky, const DayPowerSamples& powerW, double ratedKwp);

// One ended day seen against the clear sky.
struct ClearSkyDay {
  ArchiveDate date;
  bool clear = false;
  double clearSkyKwhM2 = 0;                // Hcs
  std::optional<double> energyKwh;         // E
  std::optional<double> ratedKwp;          // P0
  std::optional<double> ratio;             // CSR, with E, P0 > 0 and Hcs > 0
};
ClearSkyDay ClearSkyDayOf(const ArchiveDate& date, const sky::ClearSkyDay& sky, const DayPowerSamples& powerW,
                          std::optional<double> energyKwh, std::optional<double> ratedKwp);

// ---- Expected energy and the plant problem on clear days ----

inline constexpr int kClearSkyHistoryCount = 30;    // previous clear days the reference is the median of
inline constexpr int kClearSkyHistoryMinimum = 5;
inline constexpr double kClearSkyProblemShare = 0.85;

// The reference CSR of each clear day with a ratio (ascending days in, the
// clear ones out, in order): the median CSR of the previous 30 clear days, at
// least 5, else empty. Expected energy = P0 x Hcs x reference.
struct ClearSkyExpectation {
  ArchiveDate date;
  std::optional<double> reference;
  std::optional<double> expectedKwh;
};
std::vector<ClearSkyExpectation> ClearSkyExpectations(const std::vector<ClearSkyDay>& days);

// "Anlage unter Erwartung" over the clear days (ascending): raised by a clear
// day that yields under 85 % of its expected energy; that reference is kept
// while open; cleared by the next clear day at or above 85 % of it. One entry
// per clear day with a ratio.
std::vector<PlantProblemDay> ClearSkyProblemOver(const std::vector<ClearSkyDay>& days);

// ---- Degradation ----

inline constexpr int kClearSkyMonthMinimumDays = 3;
inline constexpr int kClearSkyDegradationMonths = 24;
// Monthly medians of clear days' CSR (months with at least 3 clear days),
// each against the same month a year earlier as a relative change in %, the
// median of those changes and the same bootstrap as the sensor's method;
// determinable when the months with a median span at least 24 months.
Degradation ClearSkyDegradationOf(const std::vector<ClearSkyDay>& days);
