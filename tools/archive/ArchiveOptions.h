#pragma once
// Command line of quorvan-archive: which archive and plant, which record to
// export (or the summary, the performance figures, the schema to create,
// the plant's site and its clear sky),
// where the CSV goes.

#include <QString>
#include <QStringList>
#include <optional>

#include "ArchiveStore.h"
#include "CommandLine.h"
#include "FleetSelection.h"
#include "PerformanceFigures.h"
#include "PlantSites.h"

struct ArchiveOptions {
  enum class Action { Export, Info, Init, Performance, InverterPerformance, Degradation, Fleet, Site, ClearSky };
  Action action = Action::Export;
  QString archive = QString::fromLatin1(kDefaultArchiveFile);
  QString plant = QString::fromLatin1(kDefaultPlant);
  bool plantGiven = false;  // else the archive's only plant
  std::optional<QString> out;
  CsvQuery query;  // the records' exports; the performance commands use its from, to, date, inverter
  PerformancePeriod by = PerformancePeriod::Day;  // performance
  std::optional<QDate> month;                     // inverter-performance
  FleetSelection fleet;                           // fleet: order, limit, problems only
  std::optional<PlantSite> setSite;               // site --set
};

// Parses the arguments (program name first).
ParsedOptions<ArchiveOptions> ParseArchiveOptions(const QStringList& arguments);

extern const char* const kArchiveUsage;
