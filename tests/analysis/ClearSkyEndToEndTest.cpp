// A plant without an irradiation sensor judged by the clear sky: three
// simulated years filled by quorvan-sim under its sky model, the site stored
// by quorvan-archive, then clear days, the clear-sky ratio, the plant problem
// on a clear day with half the output, and degradation.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <set>

#include "ArchiveConnection.h"
#include "ArchiveStore.h"
#include "PerformanceQueries.h"
#include "PerformanceTables.h"
#include "SimOptions.h"

namespace {
const QString kSim = QStringLiteral(QUORVAN_BIN_DIR "/quorvan-sim");
const QString kTool = QStringLiteral(QUORVAN_BIN_DIR "/quorvan-archive");
constexpr double kDegradationPct = 0.7;

QString RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(10 * 60 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                  << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

ArchiveDate Parse(const QString& text) {
  return {text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt()};
}
}  // namespace

TEST(ClearSkyEndToEnd, SensorlessPlantJudgedByTheClearSky) {
  QTemporaryDir dir;
  const QString archive = dir.filePath(QStringLiteral("sky.sqlite"));
  const QStringList plant{"--sensor", "0", "--site", "48.1,11.6", "--orientation", "30,180", "--degradation",
                          QString::number(kDegradationPct)};
  const QStringList fill = QStringList{"--fill-archive", archive, "--from", "2021-01-01", "--to", "2023-12-31"} + plant;
  const QString listed = RunProgram(kSim, fill + QStringList{"--list-clear"});
  std::set<ArchiveDate> cloudless;
  for (const QString& line : listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) cloudless.insert(Parse(line));
  ASSERT_GT(cloudless.size(), 200u);
  // The simulator's logger keeps UTC + 1 all year: Berlin's standard time.
  RunProgram(kTool, {"--archive", archive, "site", "--set", "--lat", "48.1", "--lon", "11.6", "--tilt", "30", "--azimuth",
                     "180", "--timezone", "Europe/Berlin", "--logger-dst", "no"});

  QString error;
  const auto store = ArchiveStore::Open(archive, false, &error);
  ASSERT_TRUE(store) << error.toStdString();
  const QString name = QStringLiteral("plant");

  // Clear days found: at least 90 % of the cloudless ones, and few others.
  const auto days = DailyPerformance(*store, name, std::nullopt, std::nullopt, &error);
  ASSERT_TRUE(days) << error.toStdString();
  int found = 0, others = 0, judged = 0;
  for (const DayPerformance& d : *days) {
    if (!d.clear) continue;
    ++judged;
    EXPECT_FALSE(d.performanceRatio);  // no sensor: no ratio
    if (*d.clear) (cloudless.count(d.date) ? found : others)++;
  }
  EXPECT_GE(judged, 1090);
  EXPECT_GE(found, int(0.9 * double(cloudless.size()))) << found << " of " << cloudless.size();
  EXPECT_LE(others, int(0.05 * double(cloudless.size()))) << others;

  // The clear-sky ratio of cool clear days is the simulator's efficiency as
  // the modules have aged (warm ones lose a little to heat).
  const ParsedOptions<SimOptions> options = ParseSimOptions(
      [&] {
        std::vector<std::string> args;
        for (const QString& a : fill) args.push_back(a.toStdString());
        return args;
      }());
  ASSERT_EQ(options.outcome, ParseOutcome::Run);
  const PlantConfig config = SimPlantConfig(options.options);
  int winterDays = 0;
  for (const DayPerformance& d : *days) {
    if (!d.clear || !*d.clear || !cloudless.count(d.date) || (d.date.month != 12 && d.date.month != 1)) continue;
    ++winterDays;
    const double years = double(DayNumber(d.date.year, d.date.month, d.date.day) - config.degradationFromDay) / 365.2425;
    const double truth = kSimPerformanceRatio * (1 - kDegradationPct / 100 * years);
    ASSERT_TRUE(d.clearSkyRatio);
    EXPECT_NEAR(*d.clearSkyRatio, truth, 0.03 * truth) << ArchiveDateText(d.date);
  }
  EXPECT_GT(winterDays, 20);

  // Degradation from clear days, within 0.2 % a year of the truth.
  const auto degradation = PlantDegradation(*store, name, std::nullopt, &error);
  ASSERT_TRUE(degradation) << error.toStdString();
  EXPECT_EQ(degradation->method, DegradationMethod::ClearSky);
  ASSERT_TRUE(degradation->determinable) << degradation->pairs << " pairs";
  EXPECT_NEAR(degradation->ratePctPerYear, -kDegradationPct, 0.2);
  // An inverter's rate is its share of the plant's, with or without a sensor.
  const auto inverter = PlantDegradation(*store, name, 3, &error);
  ASSERT_TRUE(inverter) << error.toStdString();
  EXPECT_EQ(DegradationMethodName(inverter->method), "inverter_share");

  // A cloudless day late in the record yields half: "Anlage unter Erwartung".
  const ArchiveDate halfDay = *std::find_if(cloudless.rbegin(), cloudless.rend(),
                                            [](const ArchiveDate& d) { return d < ArchiveDate{2023, 12, 1}; });
  ArchiveRecords half;
  QSqlQuery q = store->Connection().Run(
      QStringLiteral("SELECT idx, power_w FROM samples WHERE plant_id = (SELECT id FROM plants WHERE plant = 'plant') AND day = ?"),
      {QString::fromStdString(ArchiveDateText(halfDay))});
  ASSERT_TRUE(q.isActive());
  while (q.next()) half.samples.push_back(SampleRow{halfDay, q.value(0).toInt(), q.value(1).toLongLong() / 2, {}});
  const auto before = std::find_if(days->begin(), days->end(), [&](const DayPerformance& d) { return d.date == halfDay; });
  ASSERT_NE(before, days->end());
  half.days.push_back(DayRow{halfDay, *before->energyKwh / 2});
  ASSERT_TRUE(store->Write(name, half, &error)) << error.toStdString();

  const auto problem = PlantProblemDays(*store, name, halfDay, &error);
  ASSERT_TRUE(problem) << error.toStdString();
  ASSERT_FALSE(problem->empty());
  EXPECT_EQ(problem->back().date, halfDay);
  EXPECT_TRUE(problem->back().raised);
  EXPECT_TRUE(problem->back().open);
  // Nothing was raised on the untouched clear days before it.
  EXPECT_EQ(std::count_if(problem->begin(), problem->end(), [](const PlantProblemDay& d) { return d.raised; }), 1);
  const auto fleet = Fleet(*store, halfDay, &error);
  ASSERT_TRUE(fleet && fleet->size() == 1) << error.toStdString();
  EXPECT_EQ(fleet->front().problems, std::vector<std::string>{kPlantProblemSubject});
}
