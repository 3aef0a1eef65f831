#pragma once
// The web view's performance pages, in German: /performance (the month's
// four pictures and its inverter table) and /fleet (the plants, lowest
// 30-day ratio first). Self-contained HTML. Pure code.

#include <QString>
#include <string>

#include "PerformancePageRead.h"
#include "PerformanceTables.h"

std::string PerformancePageHtml(const QString& plant, const PerformanceChoice& choice, const PerformancePageData& data);
std::string FleetPageHtml(const PerformanceTable& fleet);
