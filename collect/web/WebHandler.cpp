/*
 * Answers each request from what the service holds in memory and, failing that, from the archive.
 * Handle picks the route's method; the state, health, inverter and metrics routes respond at once,
 * while those that read the archive pass `respond` into a callback and answer when the read is
 * done. Pictures, rebuilt days and performance figures go through caches that are looked up first.
 * SequenceEnded renews them: it takes the image for the live pages and drops what may have
 * changed, so it must run after every block sequence.
 */
#include "WebHandler.h"

#include "PngWriter.h"
#include <exception>

#include "ChartPage.h"
#include "PastPage.h"
#include "ArchiveReader.h"
#include "WebMetrics.h"
#include "WebPage.h"
#include "Payloads.h"
#include "PerformanceQueries.h"
#include "PerformanceReader.h"
#include "PerformanceTables.h"
#include "PlantPerformance.h"
#include "GermanFormat.h"
#include "WebPerformancePage.h"
#include <algorithm>

namespace {
// Distinct page choices (ticks, counter page) kept per block sequence; more
// are drawn for the asking and not kept, so no client can fill the memory.
constexpr std::size_t kMaxLivePictures = 64;
// Images and pictures are bounded separately, so a picture can still be served after its day's
// image has gone.
constexpr std::size_t kMaxPastDays = 8;
constexpr std::size_t kMaxPastPictures = 128;
// Days up to this far before the logger's date may still gain rows.
constexpr int kRecentDays = 2;
// Months and queries of the performance figures kept per day.
constexpr std::size_t kMaxPerformanceMonths = 24;
constexpr std::size_t kMaxPerformancePictures = 96;
constexpr std::size_t kMaxPerformanceQueries = 64;

HttpResponse Html(const std::string& body) {
  HttpResponse r;
  r.contentType = "text/html; charset=utf-8";
  r.body = QByteArray::fromStdString(body);
  return r;
}

HttpResponse CsvResponse(const std::string& csv) {
  HttpResponse r;
  r.contentType = "text/csv; charset=utf-8";
  r.body = QByteArray::fromStdString(csv);
  return r;
}

// An archive read that found nothing (404) or failed (503).
HttpResponse Unanswered(const ArchiveAnswer& answer) {
  if (answer.outcome == ArchiveAnswer::NotFound) return TextResponse(404, answer.error.toStdString());
  return TextResponse(503, CannotReadArchiveText(answer.error).toStdString());
}

constexpr const char* kNotDrawn = "Die Seite kann nicht gezeichnet werden: ";

const ArchiveAnswer kNoArchive{ArchiveAnswer::NotFound, QStringLiteral("Dieser Dienst führt kein Archiv")};

HttpResponse Picture(QByteArray png, const char* cacheControl) {
  HttpResponse r;
  r.contentType = "image/png";
  r.cacheControl = cacheControl;
  r.body = std::move(png);
  return r;
}

// Draws the route's page of `image` with the scales derived from it, leaving
// the live state as it was; a drawing that fails (a missing bitmap) gives the
// error's text.
std::optional<QByteArray> Draw(const WebRoute& route, const PlantDataImage& image, std::string& error) {
  try {
    return EncodePng(DrawPastPage(image, route.viewId, route.choice.page, route.choice.TickedBoxes()).picture);
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

// Drops the smallest keys, not the longest unused: with 8 past days kept, storing a ninth that is
// older than them all drops that same day at once. A caller must therefore not use an entry of the
// map after this call.
template <class Map>
void Bound(Map& map, std::size_t limit) {
  while (map.size() > limit) map.erase(map.begin());
}
}  // namespace

// An empty path leaves archive_ null, which the archive routes test before they read.
WebHandler::WebHandler(WebSources sources, QObject* parent) : QObject(parent), sources_(std::move(sources)) {
  if (!sources_.archive.isEmpty()) archive_ = std::make_unique<ArchiveReader>(sources_.archive, sources_.plant);
}

WebHandler::~WebHandler() = default;

void WebHandler::SequenceEnded() {
  // Pictures and image change together, or a key would go on giving the picture of the previous
  // sequence.
  live_.clear();
  liveImage_ = PlantData;
  const QDate today(int(1900 + LoggerYearWord()), int(LoggerMonth()), int(LoggerDay()));
  const QDate recent = today.isValid() ? today.addDays(-kRecentDays) : QDate();
  // On the 10th, the 8th, 9th and 10th are dropped and the 7th stays. With an invalid date no day
  // can be told from a recent one, so all go.
  std::erase_if(pastDays_, [&](const auto& e) { return !recent.isValid() || e.first >= recent; });
  std::erase_if(past_, [&](const auto& e) { return !recent.isValid() || e.first.first >= recent; });
  if (today != performanceDay_) {
    performanceDay_ = today;
    performanceData_.clear();
    performancePng_.clear();
    performanceJson_.clear();
  }
}

// `route` is a local, so a callback that answers later must hold its parts by value. `respond` may
// be called before this returns or well after.
void WebHandler::Handle(const HttpRequest& request, HttpResponder respond) {
  const WebRoute route = RouteOf(request.path, request.query);
  switch (route.kind) {
    case WebRoute::Refused:
      respond(TextResponse(route.status, route.reason));
      return;
    case WebRoute::Page:
      respond(Html(LivePage(sources_.plant, sources_.state(), sources_.fleet)));
      return;
    case WebRoute::LiveView:
      respond(LivePicture(route));
      return;
    case WebRoute::PastView:
      PastPicture(route, respond);
      return;
    case WebRoute::Csv:
      Csv(route, respond);
      return;
    case WebRoute::State:
      respond(Json(StatePayload(sources_.state().plant)));
      return;
    case WebRoute::Inverters:
      respond(Json(InvertersJson()));
      return;
    case WebRoute::Health:
      respond(Json(HealthPayload(sources_.state().health)));
      return;
    case WebRoute::PerformancePage:
      PerformancePageOf(route, respond);
      return;
    case WebRoute::PerformancePicture:
      PerformancePicture(route, respond);
      return;
    case WebRoute::PerformanceApi:
      PerformanceApi(route, respond);
      return;
    case WebRoute::Fleet:
    case WebRoute::FleetCsv:
      FleetOf(route, respond);
      return;
    case WebRoute::Metrics: {
      HttpResponse r;
      r.contentType = "text/plain; version=0.0.4; charset=utf-8";
      r.cacheControl = "no-store";
      r.body = QByteArray::fromStdString(MetricsText(sources_.state()));
      respond(r);
      return;
    }
  }
}

HttpResponse WebHandler::Json(const std::string& body) const {
  HttpResponse r;
  r.contentType = "application/json";
  r.body = QByteArray::fromStdString(body);
  return r;
}

// Before the first sequence has ended there is no liveImage_, and the current PlantData is drawn
// instead.
HttpResponse WebHandler::LivePicture(const WebRoute& route) {
  const std::string key = route.PictureKey();
  // no-cache lets the browser keep the picture but makes it ask before each use, as the next
  // sequence replaces it.
  if (const auto hit = live_.find(key); hit != live_.end()) return Picture(hit->second, "no-cache");
  std::string error;
  // From the image as the sequence left it, as the monitor redraws at its end.
  const std::optional<QByteArray> png = Draw(route, liveImage_.value_or(PlantData), error);
  // A failure is not kept, so the next request tries the drawing again.
  if (!png) return TextResponse(500, kNotDrawn + error);
  ++picturesDrawn_;
  if (live_.size() < kMaxLivePictures) live_.emplace(key, *png);
  return Picture(*png, "no-cache");
}

void WebHandler::PastPicture(const WebRoute& route, HttpResponder respond) {
  if (!archive_) {
    respond(Unanswered(kNoArchive));
    return;
  }
  // Cheapest first: the finished picture, then the day's image, which only needs drawing, and last
  // the rebuild from the archive.
  if (const auto hit = past_.find({route.date, route.PictureKey()}); hit != past_.end()) {
    respond(Picture(hit->second, "max-age=60"));
    return;
  }
  if (const auto day = pastDays_.find(route.date); day != pastDays_.end()) {
    respond(DrawPastPicture(route, day->second));
    return;
  }
  archive_->RebuildDay(route.date, [this, route, respond](ArchiveAnswer answer, PlantDataImage image) {
    // NotFound becomes a 404 that names the day; a failed read keeps its own error and becomes a
    // 503.
    if (answer.outcome == ArchiveAnswer::NotFound)
      answer.error = QStringLiteral("Für den %1 ist nichts archiviert").arg(GermanDate(route.date));
    if (answer.outcome != ArchiveAnswer::Found) {
      respond(Unanswered(answer));
      return;
    }
    pastDays_[route.date] = image;
    // This may drop the day just stored, so the drawing below uses `image` and not the map's
    // entry.
    Bound(pastDays_, kMaxPastDays);
    respond(DrawPastPicture(route, image));
  });
}

HttpResponse WebHandler::DrawPastPicture(const WebRoute& route, const PlantDataImage& image) {
  std::string error;
  const std::optional<QByteArray> png = Draw(route, image, error);
  if (!png) return TextResponse(500, kNotDrawn + error);
  ++picturesDrawn_;
  past_[{route.date, route.PictureKey()}] = *png;
  Bound(past_, kMaxPastPictures);
  return Picture(*png, "max-age=60");
}

void WebHandler::Csv(const WebRoute& route, HttpResponder respond) {
  if (!archive_) {
    respond(Unanswered(kNoArchive));
    return;
  }
  archive_->ExportCsv(route.csv, [respond](ArchiveAnswer answer, std::string csv) {
    respond(answer.outcome == ArchiveAnswer::Found ? CsvResponse(csv) : Unanswered(answer));
  });
}

std::string WebHandler::InvertersJson() const {
  std::string json = "[";
  for (const InverterValues& v : sources_.state().inverters) {
    // More than the opening bracket means an inverter is already there and a comma is due; without
    // inverters the result is [].
    if (json.size() > 1) json += ',';
    json += InverterStatePayload(v);
  }
  return json + "]";
}

PerformanceChoice WebHandler::LoggersMonth() const {
  const QDate today(int(1900 + LoggerYearWord()), int(LoggerMonth()), int(LoggerDay()));
  // The year word is tested on its own because 0 with month 1 and day 1 would be a valid date, 1
  // January 1900. Without a usable logger date the computer's month is taken.
  const QDate month = LoggerYearWord() > 0 && today.isValid() ? today : QDate::currentDate();
  return {month.year(), month.month(), std::nullopt};
}

// `done` runs before this returns when the month is cached or there is no archive, else after the
// read. Its pointer leads into the cache and is good only during the call, so what is needed later
// must be copied.
void WebHandler::WithPerformance(const PerformanceChoice& choice,
                                 std::function<void(const PerformancePageData*, const ArchiveAnswer&)> done) {
  if (!archive_) {
    done(nullptr, kNoArchive);
    return;
  }
  if (const auto hit = performanceData_.find(choice); hit != performanceData_.end()) {
    done(&hit->second, {ArchiveAnswer::Found, {}});
    return;
  }
  ReadPlantPerformancePagesLater(*archive_, choice, [this, choice, done = std::move(done)](
                                                        ArchiveAnswer answer, std::optional<PerformancePageData> data) {
    if (!data) {
      done(nullptr, answer);
      return;
    }
    const auto [it, added] = performanceData_.insert_or_assign(choice, std::move(*data));
    // `done` comes before Bound, which may erase this very entry and leave the pointer dangling.
    done(&it->second, answer);
    Bound(performanceData_, kMaxPerformanceMonths);
  });
}

void WebHandler::PerformancePicture(const WebRoute& route, HttpResponder respond) {
  const PerformanceChoice choice = *route.performance;
  const int page = route.performancePage;
  if (const auto hit = performancePng_.find({choice, page}); hit != performancePng_.end()) {
    respond(Picture(hit->second, "max-age=60"));
    return;
  }
  WithPerformance(choice, [this, choice, page, respond](const PerformancePageData* data, const ArchiveAnswer& answer) {
    if (!data) {
      respond(Unanswered(answer));
      return;
    }
    try {
      // Pages count from 1, so page 1 is kPerformancePages[0]. The try stands inside the callback
      // because the drawing runs here, perhaps after PerformancePicture has returned.
      const QByteArray png = EncodePng(DrawPerformancePage(*data, kPerformancePages[page - 1]));
      ++picturesDrawn_;
      performancePng_[{choice, page}] = png;
      Bound(performancePng_, kMaxPerformancePictures);
      respond(Picture(png, "max-age=60"));
    } catch (const std::exception& e) {
      respond(TextResponse(500, std::string(kNotDrawn) + e.what()));
    }
  });
}

void WebHandler::PerformancePageOf(const WebRoute& route, HttpResponder respond) {
  // Without a month in the route, the logger's own is shown. The HTML is built for each request;
  // only its data is cached.
  const PerformanceChoice choice = route.performance.value_or(LoggersMonth());
  WithPerformance(choice, [this, choice, respond](const PerformancePageData* data, const ArchiveAnswer& answer) {
    if (!data) respond(Unanswered(answer));
    else respond(Html(PerformancePageHtml(sources_.plant, choice, *data)));
  });
}

void WebHandler::PerformanceApi(const WebRoute& route, HttpResponder respond) {
  if (!archive_) {
    respond(Unanswered(kNoArchive));
    return;
  }
  // The slashes stay when a date is missing: with `by` at 0, a start S alone gives S//0 and an end
  // E alone /E/0, so the two cannot be mixed up.
  const std::string key = (route.from ? ArchiveDateText(*route.from) : "") + "/" +
                          (route.to ? ArchiveDateText(*route.to) : "") + "/" + std::to_string(int(route.by));
  if (const auto hit = performanceJson_.find(key); hit != performanceJson_.end()) {
    respond(Json(hit->second));
    return;
  }
  ReadPlantLater<std::string>(
      *archive_,
      [route](ArchiveStore& store, const QString& plant, QString* error) -> std::optional<std::string> {
        const auto days = DailyPerformance(store, plant, route.from, route.to, error);
        if (!days) return std::nullopt;
        return TableJson(PeriodTable(PerformanceByPeriod(*days, route.by), route.by));
      },
      [this, key, respond](ArchiveAnswer answer, std::optional<std::string> json) {
        if (!json) {
          respond(Unanswered(answer));
          return;
        }
        performanceJson_[key] = *json;
        Bound(performanceJson_, kMaxPerformanceQueries);
        respond(Json(*json));
      });
}

void WebHandler::FleetOf(const WebRoute& route, HttpResponder respond) {
  if (!sources_.fleet) {
    respond(TextResponse(404, kNotFound));
    return;
  }
  if (!archive_) {
    respond(Unanswered(kNoArchive));
    return;
  }
  const bool csv = route.kind == WebRoute::FleetCsv;
  const FleetSelection selection = route.fleet;
  const int page = route.fleetPage;
  // Nothing of this object is captured: the query works on copies and returns the function that
  // sends the answer.
  archive_->Query([csv, selection, page, respond](ArchiveStore* store, const QString&,
                                                  QString* readError) -> std::function<void()> {
    std::optional<std::vector<FleetRow>> fleet;
    if (store) fleet = Fleet(*store, std::nullopt, readError);
    std::optional<std::string> body;
    if (fleet) {
      // The CSV has every chosen plant, the page one page of them.
      std::vector<FleetRow> rows = SelectFleet(std::move(*fleet), selection);
      // Made before the rows are cut, so its count is that of all chosen plants.
      const FleetPageChoice shown{selection, page, rows.size()};
      if (!csv) {
        // With 50 rows a page, page 3 of 120 rows would keep rows 100 to 119. A page past the end
        // starts at 120 and comes out empty.
        const std::size_t from = std::min(rows.size(), std::size_t(page - 1) * kFleetRowsPerPage);
        // The tail goes first, so that `from` still points at the right row.
        rows.erase(rows.begin() + std::ptrdiff_t(std::min(rows.size(), from + kFleetRowsPerPage)), rows.end());
        rows.erase(rows.begin(), rows.begin() + std::ptrdiff_t(from));
      }
      body = csv ? CsvText(FleetTable(rows)) : FleetPageHtml(rows, shown);
    }
    const QString error = *readError;
    // Runs after the query function has returned, so it holds the error as a copy and not through
    // `readError`.
    return [csv, respond, body, error] {
      if (!body) respond(Unanswered({ArchiveAnswer::Failed, error}));
      else respond(csv ? CsvResponse(*body) : Html(*body));
    };
  });
}
