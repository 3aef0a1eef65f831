/*
 * Checks, stores and reads the one site row a plant may have. PlantSiteProblem is the common gate:
 * WritePlantSite asks it before writing, ReadPlantSite after reading, so a range changed there
 * applies to both and may make a stored row unreadable. Reading separates failure, an empty outer
 * optional, from a plant without a site, an empty inner one.
 */
#include "PlantSites.h"

#include <QSqlQuery>
#include <QTimeZone>
#include <cmath>

#include "ArchiveStore.h"
#include "ArchiveTables.h"

namespace {
// An empty result means the value fits; both bounds are allowed. NaN and infinity are refused too.
QString Range(const char* option, double value, double low, double high) {
  if (std::isfinite(value) && value >= low && value <= high) return {};
  return QStringLiteral("--%1 must be between %2 and %3, not %4")
      .arg(QLatin1String(option))
      .arg(low)
      .arg(high)
      .arg(value);
}
}  // namespace

// Reports the first problem found, in the order of the list, with the time zone last. A latitude
// of 91 gives "--lat must be between -90 and 90, not 91".
QString PlantSiteProblem(const PlantSite& s) {
  for (const QString& problem : {Range("lat", s.latitudeDeg, -90, 90), Range("lon", s.longitudeDeg, -180, 180),
                                 Range("alt", s.altitudeM, -500, 9000), Range("tilt", s.tiltDeg, 0, 90),
                                 Range("azimuth", s.azimuthDeg, 0, 360)})
    if (!problem.isEmpty()) return problem;
  // Which zones are known depends on the time zone data Qt finds, so a site accepted on one
  // machine can be refused on another.
  if (s.timeZone.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(s.timeZone.toUtf8()))
    return QStringLiteral("--timezone must be an IANA time zone such as Europe/Berlin, not \"%1\"").arg(s.timeZone);
  return {};
}

bool WritePlantSite(ArchiveStore& store, const QString& plant, const PlantSite& s, QString* error) {
  if (const QString problem = PlantSiteProblem(s); !problem.isEmpty()) {
    if (error) *error = problem;
    return false;
  }
  // The plant's row comes first, since the second statement looks up its id by name. A second
  // write for the same plant updates all the site's columns.
  return store.Connection().Execute(
      {{QStringLiteral("INSERT INTO plants (plant) VALUES (?) ON CONFLICT (plant) DO NOTHING"), {plant}},
       {QStringLiteral("INSERT INTO sites (plant_id, latitude_deg, longitude_deg, altitude_m, tilt_deg, azimuth_deg, "
                       "time_zone, logger_dst) VALUES ((SELECT id FROM plants WHERE plant = ?), ?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (plant_id) DO UPDATE SET "
                       "latitude_deg = excluded.latitude_deg, longitude_deg = excluded.longitude_deg, "
                       "altitude_m = excluded.altitude_m, tilt_deg = excluded.tilt_deg, "
                       "azimuth_deg = excluded.azimuth_deg, time_zone = excluded.time_zone, "
                       "logger_dst = excluded.logger_dst"),
        {plant, s.latitudeDeg, s.longitudeDeg, s.altitudeM, s.tiltDeg, s.azimuthDeg, s.timeZone, s.loggerDst ? 1 : 0}}},
      nullptr, error);
}

std::optional<std::optional<PlantSite>> ReadPlantSite(ArchiveConnection& c, const QString& plant, QString* error) {
  try {
    QSqlQuery q = c.Read(QStringLiteral("SELECT latitude_deg, longitude_deg, altitude_m, tilt_deg, azimuth_deg, time_zone, "
                                        "logger_dst FROM sites WHERE " ARCHIVE_PLANT_IS),
                         {plant});
    // No row is a valid answer: the outer optional is set and the inner one empty. A plain
    // std::nullopt here would signal a failure.
    if (!q.next()) return std::optional<PlantSite>();
    // Filled by position, so the columns of the SELECT must keep the order of PlantSite's fields.
    PlantSite s{q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble(),
                q.value(4).toDouble(), q.value(5).toString(),  q.value(6).toInt() != 0};
    if (const QString problem = PlantSiteProblem(s); !problem.isEmpty()) {
      if (error) *error = QStringLiteral("Standort der Anlage \"%1\" im Archiv ist ungültig: %2").arg(plant, problem);
      return std::nullopt;
    }
    return std::optional<PlantSite>(s);
  } catch (const ArchiveFailure& f) {
    if (error) *error = QStringLiteral("Archiv kann nicht gelesen werden: %1").arg(f.error.text());
    return std::nullopt;
  }
}

// `reads` outlives the call, so the query inside is gone before the reads end.
std::optional<std::optional<PlantSite>> ReadPlantSite(ArchiveStore& store, const QString& plant, QString* error) {
  const ArchiveReads reads(store.Connection());
  return ReadPlantSite(store.Connection(), plant, error);
}
