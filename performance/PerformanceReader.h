#pragma once
// The performance pages' data read through the archive's one asynchronous
// reader, so the window, the web view and the service's cycle never wait on
// the database. The answer comes back on the caller's thread.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "ArchiveReader.h"
#include "PerformancePageRead.h"

using PerformancePagesDone = std::function<void(std::optional<PerformancePageData> data, QString error)>;
void ReadPerformancePagesLater(ArchiveReader& reader, const PerformanceChoice& choice, PerformancePagesDone done);

// A read of the reader's plant: run on the reader's thread, answered on the
// caller's. NotFound when the archive keeps no such plant (the connection is
// fine and stays), Failed with the reason when the store cannot be opened or
// read gives none.
template <class T>
using PlantReadDone = std::function<void(ArchiveAnswer answer, std::optional<T> result)>;
template <class T>
void ReadPlantLater(ArchiveReader& reader,
                    std::function<std::optional<T>(ArchiveStore& store, const QString& plant, QString* error)> read,
                    PlantReadDone<T> done) {
  reader.Query([read = std::move(read), done = std::move(done)](ArchiveStore* store, const QString& plant,
                                                                QString* error) -> std::function<void()> {
    auto result = std::make_shared<std::optional<T>>();
    ArchiveAnswer answer;
    if (store && !store->HasPlant(plant)) {
      answer = {ArchiveAnswer::NotFound, QStringLiteral("no plant \"%1\" in the archive").arg(plant)};
    } else if (store) {
      *result = read(*store, plant, error);
      if (*result) answer.outcome = ArchiveAnswer::Found;
    }
    if (answer.outcome == ArchiveAnswer::Failed) answer.error = *error;
    return [done, answer, result] { done(answer, std::move(*result)); };
  });
}

// The performance pages of the reader's plant, as above.
void ReadPlantPerformancePagesLater(ArchiveReader& reader, const PerformanceChoice& choice,
                                    PlantReadDone<PerformancePageData> done);
