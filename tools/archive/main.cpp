// quorvan-archive: reads an archive; CSV export of its records and a summary.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <iostream>

#include "RuntimeFolder.h"
#include "ArchiveOptions.h"
#include "ArchiveStore.h"
#include "ExportFile.h"
#include "PerformanceQueries.h"
#include "PerformanceTables.h"
#include "PlantSites.h"

namespace {
// Returns exit status 1 after printing, so a failing step in main can leave with "return
// Fail(error)".
int Fail(const QString& reason) {
  std::cerr << "quorvan-archive: " << reason.toStdString() << "\n";
  return 1;
}

std::string InfoText(const ArchiveInfo& info) {
  std::string text;
  for (const ArchiveInfo::Plant& p : info.plants) {
    // A plant without a first or last day gets "-" in that place, so its line keeps the same form.
    const auto day = [](const std::optional<QDate>& d) {
      return d ? d->toString(QStringLiteral("yyyy-MM-dd")).toStdString() : std::string("-");
    };
    text += "plant " + p.name.toStdString() + ": first " + day(p.first) + ", last " + day(p.last) + "\n";
    for (const auto& [record, rows] : p.rows) text += "  " + record.toStdString() + ": " + std::to_string(rows) + "\n";
  }
  if (info.plants.empty()) text += "no plants\n";
  text += "size: " + std::to_string(info.sizeBytes) + " bytes\n";
  return text;
}

ArchiveDate ToArchiveDate(const QDate& d) { return {d.year(), d.month(), d.day()}; }
// A missing date stays missing: an absent from or to reaches the queries as an empty optional.
// Dereferencing picks the overload for a plain QDate above.
std::optional<ArchiveDate> ToArchiveDate(const std::optional<QDate>& d) {
  return d ? std::optional(ToArchiveDate(*d)) : std::nullopt;
}

// The CSV of a performance command; empty with *error when the archive cannot answer.
std::optional<std::string> PerformanceCsv(ArchiveStore& store, const ArchiveOptions& o, QString* error) {
  using Action = ArchiveOptions::Action;
  switch (o.action) {
    case Action::Performance: {
      // The figures are fetched per day and only then grouped by o.by; the table takes the same
      // o.by, so its rows and their grouping agree.
      const auto days = DailyPerformance(store, o.plant, ToArchiveDate(o.query.from), ToArchiveDate(o.query.to), error);
      if (!days) return std::nullopt;
      return CsvText(PeriodTable(PerformanceByPeriod(*days, o.by), o.by));
    }
    case Action::InverterPerformance: {
      // Without a month, the range is the single day in query.date, which must then be set.
      const QDate from = o.month ? *o.month : *o.query.date;
      // The last day of the month is found by going one month on and one day back, which takes
      // care of month lengths and leap years: 2024-02-01 becomes 2024-03-01, then 2024-02-29. This
      // needs o.month to hold the first of the month.
      const QDate to = o.month ? o.month->addMonths(1).addDays(-1) : *o.query.date;
      const auto days = InverterPerformance(store, o.plant, ToArchiveDate(from), ToArchiveDate(to), error);
      if (!days) return std::nullopt;
      return CsvText(InverterTable(InverterFiguresSummed(*days)));
    }
    case Action::Degradation: {
      const auto d = PlantDegradation(store, o.plant, o.query.inverter, error);
      if (!d) return std::nullopt;
      return CsvText(DegradationTable(*d));
    }
    case Action::Fleet: {
      const auto fleet = Fleet(store, ToArchiveDate(o.query.date), error);
      if (!fleet) return std::nullopt;
      return CsvText(FleetTable(SelectFleet(*fleet, o.fleet)));
    }
    case Action::Site:
    case Action::ClearSky: {
      // The result has two levels: an empty outer optional means the read failed and *error is
      // already set, an empty inner one means the plant has no site, for which the message is made
      // here.
      const auto site = ReadPlantSite(store, o.plant, error);
      if (!site) return std::nullopt;
      if (!*site) {
        *error = QStringLiteral("no site stored for plant \"%1\" (quorvan-archive site --set ... stores it)").arg(o.plant);
        return std::nullopt;
      }
      if (o.action == Action::Site) return CsvText(SiteTable(**site));
      return CsvText(ClearSkyTable(**site, ToArchiveDate(*o.query.date)));
    }
    // Export, Info and Init never get here, as main deals with them itself; this branch leaves
    // *error untouched.
    default: return std::nullopt;
  }
}

// The plant a command is about: --plant, else the archive's only one (in an
// archive of none the default name, so a site can be stored before any row);
// of several, the error names them so the user can choose.
std::optional<QString> PlantOf(ArchiveStore& store, const ArchiveOptions& o, QString* error) {
  if (o.plantGiven) return o.plant;
  // No result means the query failed; an empty list is a valid answer and falls back to the name
  // already in o.plant.
  const auto plants = ArchivePlants(store, error);
  if (!plants) return std::nullopt;
  if (plants->empty()) return o.plant;
  if (plants->size() == 1) return plants->front();
  QStringList names;
  for (const QString& p : *plants) names << QStringLiteral("\"%1\"").arg(p);
  *error = QStringLiteral("Das Archiv enthält die Anlagen %1; bitte eine mit --plant NAME wählen")
               .arg(names.join(QStringLiteral(", ")));
  return std::nullopt;
}

// Writes to the file named by out, or to standard output without one. Only a failed file write
// fills *error; after a failed standard output it stays as it was, and main puts in a general
// message.
bool Emit(const std::optional<QString>& out, const std::string& text, QString* error) {
  if (!out) {
    // The flush comes before the stream is tested, so that a failure to write buffered text shows
    // in the result too.
    std::cout << text << std::flush;
    return bool(std::cout);
  }
  QString reason;
  if (!ExportFile::WriteAll(*out, QByteArray::fromStdString(text), &reason)) {
    *error = QStringLiteral("cannot write %1: %2").arg(*out, reason);
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  EnsureRuntimeFolder();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quorvan-archive"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QUORVAN_VERSION));
  const ParsedOptions<ArchiveOptions> parsed = ParseArchiveOptions(QCoreApplication::arguments());
  if (parsed.outcome != ParseOutcome::Run)
    return PrintCommandLineEnd(EndOfCommandLine("quorvan-archive", parsed, kArchiveUsage));
  // A copy, because parsed is const and the plant's name is settled further down.
  ArchiveOptions options = parsed.options;
  QString error;
  using Action = ArchiveOptions::Action;
  // init and site --set are the commands that write: init creates the tables (or brings them
  // up to date), site --set stores the plant's site.
  const bool writes = options.action == Action::Init || options.setSite.has_value();
  const auto store = ArchiveStore::Open(options.archive, !writes, &error);
  if (!store) return Fail(error);
  // Init ends here, before a plant is looked up. Without a from date, opening the archive for
  // writing was all there was to do; with one, partitions are made from that date as well.
  if (options.action == Action::Init)
    return !options.query.from || store->MakePartitions(*options.query.from, &error) ? 0 : Fail(error);
  // Info and Fleet cover the whole archive, so they must not fail because it holds several plants
  // and none was chosen.
  if (options.action != Action::Info && options.action != Action::Fleet) {
    const auto plant = PlantOf(*store, options, &error);
    if (!plant) return Fail(error);
    options.plant = *plant;
  }
  // Has to follow the choice of plant, so that the site is stored under the name settled above. It
  // produces no CSV and ends the program.
  if (options.setSite) return WritePlantSite(*store, options.plant, *options.setSite, &error) ? 0 : Fail(error);
  std::string text;
  if (options.action == Action::Info) {
    text = InfoText(store->Info());
  } else if (options.action == Action::Export) {
    if (!store->ExportCsv(options.plant, options.query, text, &error)) return Fail(error);
  } else if (auto csv = PerformanceCsv(*store, options, &error)) {
    text = std::move(*csv);
  } else {
    return Fail(error);
  }
  // The whole text is ready before anything is written, so a failed query leaves an existing
  // output file as it was.
  if (!Emit(options.out, text, &error)) return Fail(error.isEmpty() ? QStringLiteral("cannot write the output") : error);
  return 0;
}
