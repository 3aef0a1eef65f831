#pragma once
// Which plants of the fleet are shown and in what order: sorted by ratio,
// lost energy, problems or name, only those with problems, a name search and
// a page. Pure code, shared by quorvan-archive fleet and the web view.

#include <optional>
#include <string>
#include <vector>

#include "PerformanceQueries.h"

enum class FleetSort {
  Name,     // by name
  Ratio,    // the lowest 30-day ratio first, plants without one last
  Lost,     // the most energy lost over 30 days first
  Problem,  // the most open problems first, then the lowest ratio
};

struct FleetSelection {
  FleetSort sort = FleetSort::Name;
  bool problemsOnly = false;
  std::string nameContains;    // any case; empty: every plant
  std::size_t offset = 0;      // rows skipped after sorting and filtering
  std::optional<std::size_t> limit;
};

// "name", "pr", "lost", "problem"; empty for another word.
std::optional<FleetSort> FleetSortNamed(const std::string& word);

// The chosen rows in order; *matching (when given) counts the rows before
// offset and limit.
std::vector<FleetRow> SelectFleet(std::vector<FleetRow> rows, const FleetSelection& selection,
                                  std::size_t* matching = nullptr);
