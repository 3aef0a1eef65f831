// The performance figures computed on demand from an archive: the daily
// figures of ten years, one day against the clear sky, a month's inverter table of 48 inverters, degradation
// over ten years (SQLite), the fleet of 100 plants (PostgreSQL), and filling
// an archive with one simulated year of 48 inverters.
//   ./bin/quorvan-bench-performance --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <random>

#include "ArchiveStore.h"
#include "ClearDays.h"
#include "PerformanceQueries.h"
#include "PostgresServer.h"
#include "SimArchiveFill.h"

namespace {
QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}

// Ten years of days (2016..2025) of a 10 kWp plant: every irradiation
// sample, the day's energy at a ratio ageing 0.5 % a year, the day's last
// cycle at night.
ArchiveStore& TenYears() {
  static std::unique_ptr<ArchiveStore> store = [] {
    QString error;
    auto s = ArchiveStore::Open(Folder().filePath(QStringLiteral("ten.sqlite")), false, &error);
    if (!s) throw std::runtime_error(error.toStdString());
    std::mt19937 random(3);
    std::uniform_real_distribution<double> cloud(0.2, 1.0), noise(-0.02, 0.02);
    ArchiveDate day{2016, 1, 1};
    for (int d = 0; d < 3653; ++d, day = ShiftDays(day, 1)) {
      ArchiveRecords r;
      if (d == 0) r.settings.push_back(SettingsRow{day, {{537, 1}, {538, 100}}});
      const double sky = cloud(random) * (0.6 + 0.4 * std::sin(2 * 3.14159 * (d - 80) / 365.25));
      std::int64_t sum = 0;
      for (int i = 0; i < 144; ++i) {
        const double sun = std::max(0.0, std::sin(3.14159 * (i - 36) / 84.0));
        const auto w = std::int64_t(900 * sun * sky);
        sum += w;
        r.samples.push_back(SampleRow{day, i, w * 8, w});
      }
      r.days.push_back(DayRow{day, std::round(10 * 10.0 * (sum / 6000.0) * (0.82 - 0.0041 * d / 365.25 + noise(random))) / 10});
      r.cycles.push_back(CycleRow{ArchiveTime{day, 23, 59}, 0, r.days.back().energyKwh, 30});
      if (!s->Write(QStringLiteral("plant"), r, &error)) throw std::runtime_error(error.toStdString());
    }
    return s;
  }();
  return *store;
}

void BM_DailyPerformanceTenYears(benchmark::State& state) {
  ArchiveStore& store = TenYears();
  std::size_t days = 0;
  for (auto _ : state) {
    QString error;
    const auto figures = DailyPerformance(store, QStringLiteral("plant"), std::nullopt, std::nullopt, &error);
    if (!figures) state.SkipWithError(error.toStdString().c_str());
    else days = figures->size();
  }
  state.counters["days"] = double(days);
}
BENCHMARK(BM_DailyPerformanceTenYears)->Unit(benchmark::kMillisecond);

void BM_DegradationTenYears(benchmark::State& state) {
  ArchiveStore& store = TenYears();
  double rate = 0;
  for (auto _ : state) {
    QString error;
    const auto d = PlantDegradation(store, QStringLiteral("plant"), std::nullopt, &error);
    if (!d) state.SkipWithError(error.toStdString().c_str());
    else rate = d->ratePctPerYear;
  }
  state.counters["rate_pct"] = rate;
}
BENCHMARK(BM_DegradationTenYears)->Unit(benchmark::kMillisecond);

// One ended day of a plant with a site judged against the clear sky: the
// sun's 144 positions and the clear-day test (what a stored site adds per
// day to every performance read).
void BM_ClearSkyDay(benchmark::State& state) {
  const PlantSite site{48.1, 11.6, 520, 30, 180, QStringLiteral("Europe/Berlin"), false};
  DayPowerSamples power;
  const sky::ClearSkyDay sample = ClearSkyOfSiteDay(site, {2024, 6, 21});
  for (int i = 0; i < sky::kSlotsPerDay; ++i) power[std::size_t(i)] = 8.0 * sample[std::size_t(i)].poa;
  ArchiveDate day{2024, 1, 1};
  int clear = 0;
  for (auto _ : state) {
    const ClearSkyDay d = ClearSkyDayOf(day, ClearSkyOfSiteDay(site, day), power, 40.0, 10.0);
    clear += d.clear ? 1 : 0;
    day = ShiftDays(day, 1);
  }
  benchmark::DoNotOptimize(clear);
}
BENCHMARK(BM_ClearSkyDay)->Unit(benchmark::kMicrosecond);

// Four simulated months of 48 inverters; the table of the last one.
void BM_InverterMonth48(benchmark::State& state) {
  static std::unique_ptr<ArchiveStore> store = [] {
    QString error;
    auto s = ArchiveStore::Open(Folder().filePath(QStringLiteral("inverters.sqlite")), false, &error);
    PlantConfig plant;
    plant.counters = 48;
    plant.ratedKwp = 300;
    if (!s || !FillArchive(*s, QStringLiteral("plant"), plant, {2025, 2, 1}, {2025, 5, 31}, &error))
      throw std::runtime_error(error.toStdString());
    return s;
  }();
  for (auto _ : state) {
    QString error;
    const auto days = InverterPerformance(*store, QStringLiteral("plant"), {2025, 5, 1}, {2025, 5, 31}, &error);
    if (!days) state.SkipWithError(error.toStdString().c_str());
    else benchmark::DoNotOptimize(InverterFiguresSummed(*days));
  }
}
BENCHMARK(BM_InverterMonth48)->Unit(benchmark::kMillisecond);

// 100 plants, each with 400 days of figures, in one PostgreSQL database
// (rows made by the server itself, so setting up takes seconds).
void BM_Fleet100Postgres(benchmark::State& state) {
  static PostgresServer server(QStringLiteral("127.0.0.182"));
  static std::unique_ptr<ArchiveStore> store;
  if (!store) {
    if (!server.Start()) return state.SkipWithError(server.error().toStdString().c_str());
    const QString url = server.NewDatabase();
    QString error;
    store = ArchiveStore::Open(url, false, &error);
    if (!store) return state.SkipWithError(error.toStdString().c_str());
    const char* fill[] = {
        "INSERT INTO plants (plant) SELECT 'plant' || p FROM generate_series(1, 100) p ORDER BY p",
        "INSERT INTO settings (plant_id, day, word, value) SELECT id, date '2024-01-01', 538, 100 + id FROM plants",
        "INSERT INTO days (plant_id, day, energy_wh) SELECT id, date '2024-01-01' + d, "
        "  (3000 + 40 * id + 1000 * sin(d)) :: bigint FROM plants, generate_series(0, 399) d",
        "INSERT INTO day_sums (plant_id, day, energy_wh, samples, sum_w_m2, rated) SELECT id, date '2024-01-01' + d, "
        "  (3000 + 40 * id + 1000 * sin(d)) :: bigint, 144, (30000 + 9000 * sin(d)) :: bigint, "
        "  CASE WHEN d = 0 THEN 100 + id END FROM plants, generate_series(0, 399) d",
        "INSERT INTO cycles (plant_id, stamp, power_w, today_wh, blocks) SELECT id, "
        "  timestamp '2024-01-01 23:59' + d * interval '1 day', 0, 3000, 30 FROM plants, generate_series(0, 399) d",
        "INSERT INTO cycles (plant_id, stamp, power_w, today_wh, blocks) SELECT id, '2025-02-04T12:00', 5000, 2000, 30 "
        "  FROM plants",
        "ANALYZE",
    };
    try {
      for (const char* sql : fill) store->Connection().Run(QString::fromLatin1(sql));
    } catch (const ArchiveFailure& f) {
      return state.SkipWithError(f.error.text().toStdString().c_str());
    }
  }
  std::size_t plants = 0;
  for (auto _ : state) {
    QString error;
    const auto fleet = Fleet(*store, std::nullopt, &error);
    if (!fleet) state.SkipWithError(error.toStdString().c_str());
    else plants = fleet->size();
  }
  state.counters["plants"] = double(plants);
}
BENCHMARK(BM_Fleet100Postgres)->Unit(benchmark::kMillisecond);

// quorvan-sim --fill-archive of one year with 48 inverters.
void BM_FillYear48(benchmark::State& state) {
  for (auto _ : state) {
    const QString file = Folder().filePath(QStringLiteral("fill.sqlite"));
    QFile::remove(file);
    QString error;
    auto store = ArchiveStore::Open(file, false, &error);
    PlantConfig plant;
    plant.counters = 48;
    plant.ratedKwp = 300;
    if (!store || !FillArchive(*store, QStringLiteral("plant"), plant, {2025, 1, 1}, {2025, 12, 31}, &error))
      state.SkipWithError(error.toStdString().c_str());
  }
}
BENCHMARK(BM_FillYear48)->Iterations(1)->Unit(benchmark::kSecond);
}  // namespace
