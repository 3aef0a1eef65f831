#pragma once
// The web view's paths and their parameters, checked before anything is
// done with them: a route names what to answer with values of known shape
// (view numbers, calendar dates, counter lists, record names), or says which
// refusal it is. No request text goes further than this. Pure code.

#include <QDate>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveStore.h"
#include "CounterControls.h"
#include "FleetSelection.h"
#include "PerformanceFigures.h"
#include "PerformancePageRead.h"

// The counter page and ticked boxes a picture is drawn with.
struct ViewChoice {
  int page = 0;                // views 10..12: 0 or 24
  std::vector<int> ticked{1};  // view 9: counters 1..48 ("01" as in the form)

  std::array<bool, kCounters> TickedBoxes() const;
};

struct WebRoute {
  enum Kind {
    Refused, Page, LiveView, PastView, Csv, State, Inverters, Health, Metrics,
    PerformancePage, PerformancePicture, PerformanceApi, Fleet, FleetCsv
  };
  Kind kind = Refused;
  int status = 404;     // Refused: 400 or 404
  std::string reason;   // Refused: what was wrong
  int viewId = 0;       // LiveView, PastView
  ViewChoice choice;    // LiveView, PastView: normalised (page only for 10..12, ticks only for 9, sorted)
  QDate date;           // PastView
  CsvQuery csv;         // Csv
  // PerformancePage (month none: the logger's), PerformancePicture (with page 1..4).
  std::optional<PerformanceChoice> performance;
  int performancePage = 1;
  // PerformanceApi: from, to (none: the whole record) and by.
  std::optional<ArchiveDate> from, to;
  PerformancePeriod by = PerformancePeriod::Day;
  // Fleet, FleetCsv: which plants in what order; the HTML page shows page
  // fleetPage (from 1).
  FleetSelection fleet;
  int fleetPage = 1;

  // Names the picture for the caches: view, page and ticks.
  std::string PictureKey() const;
};

// The answer to a path the web view does not have.
inline constexpr const char* kNotFound = "Nicht gefunden";

WebRoute RouteOf(const std::string& path, const std::map<std::string, std::string>& query);
