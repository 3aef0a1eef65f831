#pragma once
// Reads the figures of one month's performance pages from the archive and
// fills the pages' data. It blocks while the database answers: call it on a
// worker (PerformanceReader), never on a thread that serves a person.

#include <QString>
#include <optional>

#include "PerformancePages.h"

class ArchiveStore;

// The month shown, and the day of the inverter table (none: the month).
struct PerformanceChoice {
  int year = 2000, month = 1;
  std::optional<int> day;
  auto operator<=>(const PerformanceChoice&) const = default;
};

// The pages' data; empty with *error (plain German text) when the archive
// cannot be read or holds no such plant.
std::optional<PerformancePageData> ReadPerformancePages(ArchiveStore& store, const QString& plant,
                                                        const PerformanceChoice& choice, QString* error);
