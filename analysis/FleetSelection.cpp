/*
 * Turns a list of plant rows into the page to show: rows that fail a filter are dropped, the rest
 * are sorted, counted, and cut to the requested slice. The count has to come after the filter and
 * before the cut, because it reports how many plants match and not how many are on the page. A
 * separate lookup translates a typed word into the sort key that picks the comparison.
 */
#include "FleetSelection.h"

#include <QString>
#include <algorithm>

std::optional<FleetSort> FleetSortNamed(const std::string& word) {
  if (word == "name") return FleetSort::Name;
  if (word == "pr") return FleetSort::Ratio;
  if (word == "lost") return FleetSort::Lost;
  if (word == "problem") return FleetSort::Problem;
  return std::nullopt;
}

namespace {
// Lowest first; no ratio after every ratio.
int CompareRatio(const FleetRow& a, const FleetRow& b) {
  // When one row alone has a ratio, it goes first. Past this line both have one or neither has, so
  // testing a is enough.
  if (a.ratio30d.has_value() != b.ratio30d.has_value()) return a.ratio30d ? -1 : 1;
  if (!a.ratio30d || *a.ratio30d == *b.ratio30d) return 0;
  return *a.ratio30d < *b.ratio30d ? -1 : 1;
}
}  // namespace

std::vector<FleetRow> SelectFleet(std::vector<FleetRow> rows, const FleetSelection& s, std::size_t* matching) {
  const QString search = QString::fromStdString(s.nameContains).trimmed();
  std::erase_if(rows, [&](const FleetRow& r) {
    return (s.problemsOnly && r.problems.empty()) || (!search.isEmpty() && !r.plant.contains(search, Qt::CaseInsensitive));
  });
  // Ties fall back to the name, so every order is the same on every run.
  const auto before = [&](const FleetRow& a, const FleetRow& b) {
    int order = 0;
    switch (s.sort) {
      case FleetSort::Name: break;
      case FleetSort::Ratio: order = CompareRatio(a, b); break;
      case FleetSort::Lost: order = a.lostKwh30d == b.lostKwh30d ? 0 : a.lostKwh30d > b.lostKwh30d ? -1 : 1; break;
      case FleetSort::Problem:
        order = a.problems.size() == b.problems.size() ? CompareRatio(a, b)
                                                        : a.problems.size() > b.problems.size() ? -1 : 1;
        break;
    }
    return order != 0 ? order < 0 : a.plant < b.plant;
  };
  std::sort(rows.begin(), rows.end(), before);
  if (matching) *matching = rows.size();
  // Both ends are held to the list's size: with 30 rows, offset 20 and limit 25 give rows 20 to
  // 29, and offset 50 gives an empty page.
  const std::size_t from = std::min(s.offset, rows.size());
  const std::size_t to = s.limit ? std::min(rows.size(), from + *s.limit) : rows.size();
  return {std::make_move_iterator(rows.begin() + std::ptrdiff_t(from)),
          std::make_move_iterator(rows.begin() + std::ptrdiff_t(to))};
}
