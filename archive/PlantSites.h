#pragma once
// Where a plant's modules are and how its logger's clock relates to UTC, one
// row per plant in the archive's `sites` table. The values are checked on the
// way in and on the way out, so a row edited by hand cannot reach the sky's
// arithmetic.

#include <QString>
#include <optional>

class ArchiveStore;
class ArchiveConnection;

struct PlantSite {
  double latitudeDeg = 0;    // -90..90, north positive
  double longitudeDeg = 0;   // -180..180, east positive
  double altitudeM = 0;      // -500..9000
  double tiltDeg = 0;        // 0 flat .. 90 upright
  double azimuthDeg = 180;   // 0..360 from north, 180 south
  QString timeZone;          // IANA, e.g. Europe/Berlin
  bool loggerDst = false;    // the logger's clock follows daylight saving time
  bool operator==(const PlantSite&) const = default;
};

// What is wrong with a site, as a line for the user ("--lat must be ..."); empty when nothing.
QString PlantSiteProblem(const PlantSite& site);

// Stores (or replaces) the plant's site; the plant joins the archive's plants
// if it was not there yet. False with *error.
bool WritePlantSite(ArchiveStore& store, const QString& plant, const PlantSite& site, QString* error);

// The plant's site: an empty inner value when none is stored, an empty outer
// one with *error when the archive cannot be read or holds a site that cannot be.
std::optional<std::optional<PlantSite>> ReadPlantSite(ArchiveConnection& connection, const QString& plant, QString* error);
std::optional<std::optional<PlantSite>> ReadPlantSite(ArchiveStore& store, const QString& plant, QString* error);
