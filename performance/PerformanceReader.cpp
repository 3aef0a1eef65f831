/*
 * Hands the page read to the archive's reader: the query does the reading on the reader's thread,
 * and the function it returns later passes the result to done.
 */
#include "PerformanceReader.h"

#include <memory>

#include "ArchiveReader.h"

void ReadPerformancePagesLater(ArchiveReader& reader, const PerformanceChoice& choice, PerformancePagesDone done) {
  reader.Query([choice, done = std::move(done)](ArchiveStore* store, const QString& plant,
                                                QString* error) -> std::function<void()> {
    // Held by pointer so that the returned lambda, whose call operator is const, can still move
    // the result out.
    auto data = std::make_shared<std::optional<PerformancePageData>>();
    // Without a store the data stays empty, and done still runs with the text in error.
    if (store) *data = ReadPerformancePages(*store, plant, choice, error);
    const QString why = *error;
    return [done, data, why] { done(std::move(*data), why); };
  });
}

void ReadPlantPerformancePagesLater(ArchiveReader& reader, const PerformanceChoice& choice,
                                    PlantReadDone<PerformancePageData> done) {
  ReadPlantLater<PerformancePageData>(
      reader,
      [choice](ArchiveStore& store, const QString& plant, QString* error) {
        return ReadPerformancePages(store, plant, choice, error);
      },
      std::move(done));
}
