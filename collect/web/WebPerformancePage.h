#pragma once
// The web view's performance pages, in German: /performance (the month's
// four pictures and its inverter table, with links to the months and days
// around and fields to choose one) and /fleet (the plants in pages, a search
// box and the order). Self-contained HTML that needs no script. Pure code.

#include <QString>
#include <string>
#include <vector>

#include "FleetSelection.h"
#include "PerformancePageRead.h"
#include "PerformanceQueries.h"

std::string PerformancePageHtml(const QString& plant, const PerformanceChoice& choice, const PerformancePageData& data);
// What a fleet page shows: the choice it was asked for, its page (from 1) and
// how many plants the choice holds in all.
struct FleetPageChoice {
  FleetSelection selection;
  int page = 1;
  std::size_t rows = 0;
};
inline constexpr int kFleetRowsPerPage = 50;
// `fleet` holds the rows of the page only.
std::string FleetPageHtml(const std::vector<FleetRow>& fleet, const FleetPageChoice& choice);
