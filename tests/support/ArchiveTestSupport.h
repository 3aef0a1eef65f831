#pragma once
// Helpers of the archive suites: a simulated plant's full block sequence
// written straight into an archive, and an archive's CSV read back.

#include <gtest/gtest.h>

#include <QDate>
#include <QString>
#include <bitset>
#include <string>

#include "ArchiveStore.h"
#include "SimClock.h"
#include "SimLogger.h"

inline const PlantConfig kArchivedPlant{14, 12.5, true, 3};

inline LoggerTime June2024(int day, int hour, int minute) { return LoggerTime{2024, 6, day, hour, minute}; }

// The simulator's data set at `time`, as a whole block sequence receives it.
inline PlantDataImage SimulatedImage(const LoggerTime& time, const PlantConfig& plant = kArchivedPlant) {
  SimLogger logger(plant, FaultSettings{});
  return logger.DataSet(MinuteNumber(time));
}

inline std::bitset<32> AllDataBlocks() {
  std::bitset<32> received;
  for (int b = 2; b <= 31; ++b) received.set(std::size_t(b));
  return received;
}

// Archives what a full block sequence of the simulator at `time` gives.
inline void ArchiveDirectly(const QString& archive, const LoggerTime& time, const PlantConfig& plant = kArchivedPlant) {
  QString error;
  const auto store = ArchiveStore::Open(archive, false, &error);
  ASSERT_TRUE(store) << error.toStdString();
  ASSERT_TRUE(store->Write(kDefaultPlant, RecordsOfSequence(SimulatedImage(time, plant), AllDataBlocks()), &error))
      << error.toStdString();
}

// A record's CSV as the archive exports it; empty when it cannot be read.
inline std::string CsvOf(const QString& archive, const CsvQuery& query) {
  QString error;
  const auto store = ArchiveStore::Open(archive, true, &error);
  std::string csv;
  if (!store || !store->ExportCsv(kDefaultPlant, query, csv, &error)) return {};
  return csv;
}

inline std::string CyclesOf(const QString& archive, const QDate& day) {
  CsvQuery query;
  query.record = ArchiveRecord::Cycles;
  query.date = day;
  return CsvOf(archive, query);
}
