// The archive on SQLite: writing a block sequence of a 48-inverter plant,
// building a simulated year (one sequence an hour), writing a filled
// plant-year as the simulator's filler does, and rebuilding a past day from
// it. File sizes are reported as counters.
//   ./bin/quorvan-bench-archive --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "ArchiveStore.h"
#include "SimArchiveFill.h"
#include "SimClock.h"
#include "SimPlant.h"

namespace {
constexpr int kInverters = 48;

std::bitset<32> AllBlocks() {
  std::bitset<32> b;
  for (int i = 1; i <= 31; ++i) b.set(std::size_t(i));
  return b;
}

// Sequences of successive logger minutes from 2024-06-20 11:00.
std::vector<ArchiveRecords> Minutes(int count) {
  PlantConfig config;
  config.counters = kInverters;
  SimPlant plant(config);
  std::vector<ArchiveRecords> out;
  const long long start = MinuteNumber({2024, 6, 20, 11, 0});
  for (int i = 0; i < count; ++i) {
    PlantDataImage image;
    plant.Fill(start + i, image);
    out.push_back(RecordsOfSequence(image, AllBlocks()));
  }
  return out;
}

QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}
QString YearFile() { return Folder().filePath(QStringLiteral("year.sqlite")); }

// One sequence an hour for a year, 48 inverters; returns the seconds it took.
double BuildYear() {
  QFile::remove(YearFile());
  QString error;
  auto store = ArchiveStore::Open(YearFile(), false, &error);
  if (!store) throw std::runtime_error(error.toStdString());
  PlantConfig config;
  config.counters = kInverters;
  SimPlant plant(config);
  const long long start = MinuteNumber({2024, 1, 1, 0, 59});
  QElapsedTimer timer;
  timer.start();
  qint64 simulated = 0;
  for (long long hour = 0; hour < 366 * 24; ++hour) {
    QElapsedTimer sim;
    sim.start();
    PlantDataImage image;
    plant.Fill(start + hour * 60, image);
    const ArchiveRecords records = RecordsOfSequence(image, AllBlocks());
    simulated += sim.nsecsElapsed();
    if (!store->Write(QStringLiteral("plant"), records, &error)) throw std::runtime_error(error.toStdString());
  }
  return double(timer.nsecsElapsed() - simulated) / 1e9;
}
}  // namespace

// Each minute's sequence after the previous one, as the monitor writes them.
static void BM_WriteSequence48(benchmark::State& state) {
  const std::vector<ArchiveRecords> minutes = Minutes(120);
  QTemporaryDir dir;
  QString error;
  auto store = ArchiveStore::Open(dir.filePath(QStringLiteral("a.sqlite")), false, &error);
  store->Write(QStringLiteral("plant"), minutes[0], &error);
  std::size_t i = 1;
  for (auto _ : state) {
    if (!store->Write(QStringLiteral("plant"), minutes[i], &error)) state.SkipWithError(error.toStdString().c_str());
    i = i + 1 < minutes.size() ? i + 1 : 1;
  }
}
BENCHMARK(BM_WriteSequence48)->Unit(benchmark::kMillisecond);

// The first sequence after start: every row of the sequence is written.
static void BM_WriteSequence48AllRows(benchmark::State& state) {
  const std::vector<ArchiveRecords> minutes = Minutes(2);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("a.sqlite"));
  QString error;
  std::size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = ArchiveStore::Open(file, false, &error);
    state.ResumeTiming();
    if (!store->Write(QStringLiteral("plant"), minutes[0], &error)) state.SkipWithError(error.toStdString().c_str());
    rows = minutes[0].RowCount();
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_WriteSequence48AllRows)->Unit(benchmark::kMillisecond);

static void BM_SimulatedYear(benchmark::State& state) {
  for (auto _ : state) {
    const double seconds = BuildYear();
    state.SetIterationTime(seconds);
    state.counters["write_s"] = seconds;
  }
  state.counters["file_MB"] = double(QFileInfo(YearFile()).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SimulatedYear)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

static void BM_RebuildDayFromYear(benchmark::State& state) {
  if (!QFileInfo::exists(YearFile())) BuildYear();
  QString error;
  auto store = ArchiveStore::Open(YearFile(), true, &error);
  if (!store) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  QDate day(2024, 7, 14);
  for (auto _ : state) {
    auto image = store->RebuildDay(QStringLiteral("plant"), day, &error);
    if (!image) state.SkipWithError(error.toStdString().c_str());
    benchmark::DoNotOptimize(image);
    day = day.addDays(1) > QDate(2024, 12, 30) ? QDate(2024, 2, 1) : day.addDays(1);
  }
}
BENCHMARK(BM_RebuildDayFromYear)->Unit(benchmark::kMillisecond);

// A plant-year of every minute (20 inverters) as the filler writes it, eight
// days a transaction; only the writing is timed, the days are simulated first.
static void BM_WriteFilledYear(benchmark::State& state) {
  PlantConfig config;
  config.counters = 20;
  SimPlant sim(config);
  const long long first = DayNumber(2025, 1, 1);
  std::vector<ArchiveRecords> batches;
  for (long long day = first; day < first + 365; day += 8) {
    ArchiveRecords batch;
    for (long long d = day; d < std::min(first + 365, day + 8); ++d) {
      batch.Append(SimulatedDayRecords(sim, d, d == first));
    }
    batches.push_back(std::move(batch));
  }
  const QString file = Folder().filePath(QStringLiteral("filled.sqlite"));
  std::size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));
    QString error;
    auto store = ArchiveStore::Open(file, false, &error);
    if (!store) return state.SkipWithError(error.toStdString().c_str());
    state.ResumeTiming();
    rows = 0;
    for (const ArchiveRecords& batch : batches) {
      if (!store->WriteNew(QStringLiteral("plant"), batch, &error)) return state.SkipWithError(error.toStdString().c_str());
      rows += batch.RowCount();
    }
  }
  state.counters["rows"] = double(rows);
  state.counters["file_MB"] = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WriteFilledYear)->Iterations(2)->Unit(benchmark::kSecond);
