// Live ingestion into one archive: N writer connections, each writing one
// block sequence per plant in turn through the real writer (ArchiveStore), as
// fast as the database takes them, for a fixed time. Prints sequences a
// second and the write latencies' median and 99th percentile.
//   quorvan-bench-fleet-ingest URL PLANTS CONNECTIONS SECONDS
// Plants are named ingest-1 .. ingest-PLANTS; each gets successive minutes of
// a simulated 20-inverter plant (the first sequence, written whole, is not timed).
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "ArchiveStore.h"
#include "SimClock.h"
#include "SimPlant.h"

namespace {
constexpr int kMinutes = 240;  // successive sequences, from 10:00 of a summer day

std::vector<ArchiveRecords> Sequences() {
  PlantConfig config;
  config.counters = 20;
  SimPlant plant(config);
  std::bitset<32> all;
  for (int b = 1; b <= 31; ++b) all.set(std::size_t(b));
  std::vector<ArchiveRecords> out;
  const long long start = MinuteNumber({2025, 6, 20, 10, 0});
  for (int m = 0; m < kMinutes; ++m) {
    PlantDataImage image;
    plant.Fill(start + m, image);
    out.push_back(RecordsOfSequence(image, all));
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: quorvan-bench-fleet-ingest URL PLANTS CONNECTIONS SECONDS\n");
    return 2;
  }
  const QString url = QString::fromLocal8Bit(argv[1]);
  const int plants = std::max(1, std::atoi(argv[2]));
  const int connections = std::clamp(std::atoi(argv[3]), 1, plants);
  const int seconds = std::max(1, std::atoi(argv[4]));
  const std::vector<ArchiveRecords> sequences = Sequences();

  std::mutex mutex;
  std::vector<double> latencies;  // ms
  std::atomic<int> failures{0}, ready{0};
  std::atomic<bool> go{false};
  std::string firstError;
  using Clock = std::chrono::steady_clock;
  Clock::time_point end;
  std::vector<std::thread> writers;
  for (int w = 0; w < connections; ++w)
    writers.emplace_back([&, w] {
      QString error;
      auto store = ArchiveStore::Open(url, false, &error);
      std::vector<QString> mine;
      for (int p = w; p < plants; p += connections) mine.push_back(QStringLiteral("ingest-%1").arg(p + 1));
      // The first sequence of each plant writes every row: not timed.
      if (store)
        for (const QString& plant : mine)
          if (!store->Write(plant, sequences[0], &error)) break;
      if (!store || !error.isEmpty()) {
        std::lock_guard lock(mutex);
        if (firstError.empty()) firstError = error.toStdString();
        ++failures;
      }
      ++ready;
      while (!go) std::this_thread::yield();
      std::vector<double> own;
      std::size_t minute = 1;
      while (store && Clock::now() < end) {
        for (const QString& plant : mine) {
          const auto t0 = Clock::now();
          if (!store->Write(plant, sequences[minute], &error)) {
            ++failures;
            std::lock_guard lock(mutex);
            if (firstError.empty()) firstError = error.toStdString();
          }
          own.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
          if (Clock::now() >= end) break;
        }
        minute = minute + 1 < sequences.size() ? minute + 1 : 1;
      }
      std::lock_guard lock(mutex);
      latencies.insert(latencies.end(), own.begin(), own.end());
    });
  while (ready < connections) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto start = Clock::now();
  end = start + std::chrono::seconds(seconds);
  go = true;
  for (std::thread& t : writers) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  if (latencies.empty()) {
    std::fprintf(stderr, "no sequence written: %s\n", firstError.c_str());
    return 1;
  }
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double p) { return latencies[std::min(latencies.size() - 1, std::size_t(p * double(latencies.size())))]; };
  std::printf("ingestion: %d plants, %d connections, %.0f s: %zu sequences, %.1f sequences/s, latency median %.1f ms, "
              "p99 %.1f ms, max %.1f ms, failures %d%s%s\n",
              plants, connections, elapsed, latencies.size(), double(latencies.size()) / elapsed, at(0.5), at(0.99),
              latencies.back(), failures.load(), firstError.empty() ? "" : ": ", firstError.c_str());
  return failures ? 1 : 0;
}
