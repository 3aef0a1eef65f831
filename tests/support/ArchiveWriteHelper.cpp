// Test helper: writes simulated block sequences into an archive from a
// process of its own, so tests can kill it mid-write or run it as another user.
//   quorvan-archive-write-helper loop TARGET   one sequence a minute of logger time, forever;
//                                              prints each sequence's number once committed
//   quorvan-archive-write-helper once TARGET   one sequence; exit 1 with the reason on stderr
#include <QCoreApplication>
#include <cstdio>
#include <iostream>

#include "ArchiveStore.h"
#include "SimClock.h"
#include "SimPlant.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  const QString target = QString::fromLocal8Bit(argv[2]);
  PlantConfig config;
  config.counters = 48;
  SimPlant plant(config);
  std::bitset<32> all;
  for (int b = 1; b <= 31; ++b) all.set(std::size_t(b));
  const long long start = MinuteNumber({2024, 6, 20, 0, 0});
  for (long long i = 0;; ++i) {
    PlantDataImage image;
    plant.Fill(start + i, image);
    QString error;
    // A store per sequence writes every row, so most of the time is spent inside a transaction.
    auto store = ArchiveStore::Open(target, false, &error);
    if (!store || !store->Write(QStringLiteral("plant"), RecordsOfSequence(image, all), &error)) {
      std::cerr << error.toStdString() << "\n";
      return 1;
    }
    if (mode == "once") return 0;
    std::printf("%lld\n", i);
    std::fflush(stdout);
  }
}
