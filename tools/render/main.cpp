// quorvan-render: draws views of the monitor headless into PNG files, from a
// snapshot, word overrides or a live logger, with the monitor's own routines.

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "RuntimeFolder.h"
#include "ArchiveStore.h"
#include "BitmapFolder.h"
#include "ChartPage.h"
#include "ChartScales.h"
#include "CounterControls.h"
#include "LinkFrames.h"
#include "PageOutput.h"
#include "PerformancePageRead.h"
#include "PlantData.h"
#include "RenderOptions.h"
#include "UdpExchange.h"
#include "ViewTable.h"

namespace {
int Fail(const std::string& message) {
  std::cerr << "quorvan-render: " << message << "\n";
  return 1;
}

// Asks for blocks 2..31 once each, with the monitor's exchange. Returns an
// error text when the logger could not be reached at all.
std::string PollLogger(const std::string& host, std::uint16_t port) {
  LoggerAddress = host;
  LoggerPort = port;
  const int failuresBefore = ConnectionFailures;
  for (int block = 2; block <= kLastBlock; ++block) {
    RequestFrame = MakeRequest(block);
    SendRequestAndWait();
    if (ConnectionFailures != failuresBefore) return "no connection to the logger at " + host;
  }
  return {};
}

// Replaces PlantData by a past day rebuilt from an archive. Returns an error
// text when the archive cannot be read or holds nothing of that day.
std::string LoadArchiveDay(const std::string& target, const std::string& dateText, const std::string& plantName) {
  const QDate date = QDate::fromString(QString::fromStdString(dateText), Qt::ISODate);
  if (!date.isValid()) return "invalid date \"" + dateText + "\"";
  const QString plant = QString::fromStdString(plantName);
  QString error;
  const std::unique_ptr<ArchiveStore> store = ArchiveStore::Open(QString::fromStdString(target), true, &error);
  if (!store) return "cannot open archive \"" + target + "\": " + error.toStdString();
  if (!store->HasPlant(plant)) return "archive \"" + target + "\" holds no plant \"" + plantName + "\"";
  const std::optional<PlantDataImage> day = store->RebuildDay(plant, date, &error);
  if (!day) return "nothing archived for " + dateText + ": " + error.toStdString();
  PlantData = *day;
  return {};
}
// The performance pages' data of the chosen month from the archive.
std::string ReadPerformance(const RenderOptions& o, PerformancePageData& data) {
  QString error;
  const std::unique_ptr<ArchiveStore> store = ArchiveStore::Open(QString::fromStdString(*o.archive), true, &error);
  if (!store) return "cannot open archive \"" + *o.archive + "\": " + error.toStdString();
  const QString plant = QString::fromStdString(o.plant);
  if (!store->HasPlant(plant)) return "archive \"" + *o.archive + "\" holds no plant \"" + o.plant + "\"";
  const std::optional<PerformancePageData> read = ReadPerformancePages(
      *store, plant, PerformanceChoice{*o.performanceYear, *o.performanceMonth, o.performanceDay}, &error);
  if (!read) return "cannot read the performance figures: " + error.toStdString();
  data = *read;
  return {};
}
}  // namespace

int main(int argc, char** argv) {
  EnsureRuntimeFolder();
  std::vector<std::string> args(argv + 1, argv + argc);
  const ParsedOptions<RenderOptions> parsed = ParseRenderOptions(args);
  if (parsed.outcome != ParseOutcome::Run)
    return PrintCommandLineEnd(EndOfCommandLine("quorvan-render", parsed, QString::fromUtf8(kRenderUsage)));
  const RenderOptions& options = parsed.options;
  for (const int id : options.views)
    if (!FindView(id)->draw) {
      std::cerr << "quorvan-render: view " << id << " is not available yet\n";
      return 2;
    }

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  ProgramFolder = options.bitmaps ? QDir(QString::fromStdString(*options.bitmaps)).absolutePath().toStdString() + "/"
                                  : DefaultProgramFolder();
  const StartUpWarmUp warmUp(ProgramFolder);
  if (options.performanceYear) {
    PerformancePageData data;
    const std::string error = ReadPerformance(options, data);
    warmUp.AwaitFontConfiguration();
    const int status = error.empty() ? RenderPerformancePages(options, data) : Fail(error);
    std::fflush(nullptr);
    std::_Exit(status);
  }
  if (options.snapshot && !OpenSnapshot(*options.snapshot))
    return Fail("cannot open snapshot \"" + *options.snapshot + "\"");
  if (options.archive) {
    const std::string error = LoadArchiveDay(*options.archive, options.date.value_or(""), options.plant);
    if (!error.empty()) return Fail(error);
  }
  if (options.loggerHost) {
    const std::string error = PollLogger(*options.loggerHost, options.loggerPort);
    if (!error.empty()) return Fail(error);
  }
  for (const WordOverride& w : options.overrides) PlantData.SetWord(w.block, w.word, w.value);
  // Opening a snapshot derives the scales as the monitor does; the start-up
  // values are kept only on request.
  if (options.initialScales) ResetChartScales();
  else if (options.HasData()) DeriveChartScales();

  CounterPage = options.page;
  CounterControlState& controls = PlainControls();
  controls.ticked.fill(false);
  for (const int k : options.ticked) controls.ticked[std::size_t(k - 1)] = true;

  warmUp.AwaitFontConfiguration();
  // Everything is written and closed: the process ends without taking down
  // the font database, the platform plugin and the pictures one by one.
  const int status = RenderPages(options);
  std::fflush(nullptr);
  std::_Exit(status);
}
