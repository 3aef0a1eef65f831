/*
 * Answers the web view's requests by route, from the service's state, the live image or the
 * archive. Pictures are drawn on demand and kept in two caches: live ones until the next block
 * sequence ends, past ones under their date and page choice, next to the rebuilt images they are
 * drawn from. SequenceEnded has to run after each sequence, as it alone renews the live image and
 * drops what may be outdated. Archive answers arrive later through callbacks, so a response may be
 * sent after Handle has returned.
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

namespace {
// Distinct page choices (ticks, counter page) kept per block sequence; more
// are drawn for the asking and not kept, so no client can fill the memory.
constexpr std::size_t kMaxLivePictures = 64;
// Images are kept besides pictures, so another page of the same day needs a drawing but no new
// archive read.
constexpr std::size_t kMaxPastDays = 8;
constexpr std::size_t kMaxPastPictures = 128;
// Days up to this far before the logger's date may still gain rows.
constexpr int kRecentDays = 2;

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

template <class Map>
void Bound(Map& map, std::size_t limit) {
  while (map.size() > limit) map.erase(map.begin());
}
}  // namespace

WebHandler::WebHandler(WebSources sources, QObject* parent) : QObject(parent), sources_(std::move(sources)) {
  // Without an archive target archive_ stays null, and the past view and CSV routes answer 404.
  if (!sources_.archive.isEmpty()) archive_ = std::make_unique<ArchiveReader>(sources_.archive, sources_.plant);
}

WebHandler::~WebHandler() = default;

void WebHandler::SequenceEnded() {
  live_.clear();
  // A copy, so pictures asked for during the next sequence do not show a half-updated image.
  liveImage_ = PlantData;
  // The year word counts from 1900: 126 means 2026.
  const QDate today(int(1900 + LoggerYearWord()), int(LoggerMonth()), int(LoggerDay()));
  const QDate recent = today.isValid() ? today.addDays(-kRecentDays) : QDate();
  // With the logger at 10 June, recent is 8 June: 8 June and later go, 7 June stays. An invalid
  // logger date empties both caches, since no day can then be told to be finished.
  std::erase_if(pastDays_, [&](const auto& e) { return !recent.isValid() || e.first >= recent; });
  std::erase_if(past_, [&](const auto& e) { return !recent.isValid() || e.first.first >= recent; });
}

void WebHandler::Handle(const HttpRequest& request, HttpResponder respond) {
  // Each branch below responds once, either at once or by handing the responder on.
  const WebRoute route = RouteOf(request.path, request.query);
  switch (route.kind) {
    case WebRoute::Refused:
      respond(TextResponse(route.status, route.reason));
      return;
    case WebRoute::Page: {
      HttpResponse r;
      r.contentType = "text/html; charset=utf-8";
      r.body = QByteArray::fromStdString(LivePage(sources_.plant, sources_.state()));
      respond(r);
      return;
    }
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

HttpResponse WebHandler::LivePicture(const WebRoute& route) {
  const std::string key = route.PictureKey();
  // The key has no date or sequence in it; a hit is current only because SequenceEnded clears the
  // map.
  if (const auto hit = live_.find(key); hit != live_.end()) return Picture(hit->second, "no-cache");
  std::string error;
  // From the image as the sequence left it, as the monitor redraws at its end.
  const std::optional<QByteArray> png = Draw(route, liveImage_.value_or(PlantData), error);
  if (!png) return TextResponse(500, "the page cannot be drawn: " + error);
  ++picturesDrawn_;
  // Once 64 pictures are kept, further choices are drawn anew for each request until the next
  // sequence clears the map.
  if (live_.size() < kMaxLivePictures) live_.emplace(key, *png);
  return Picture(*png, "no-cache");
}

void WebHandler::PastPicture(const WebRoute& route, HttpResponder respond) {
  if (!archive_) {
    respond(TextResponse(404, "this service keeps no archive"));
    return;
  }
  // Cheapest source first: the finished picture, then the day's image, then the archive.
  if (const auto hit = past_.find({route.date, route.PictureKey()}); hit != past_.end()) {
    respond(Picture(hit->second, "max-age=60"));
    return;
  }
  if (const auto day = pastDays_.find(route.date); day != pastDays_.end()) {
    respond(DrawPastPicture(route, day->second));
    return;
  }
  // Route and responder are captured by value, as this function has returned by the time the
  // answer comes.
  archive_->RebuildDay(route.date, [this, route, respond](ArchiveAnswer answer, PlantDataImage image) {
    if (answer.outcome == ArchiveAnswer::NotFound) {
      respond(TextResponse(404, "nothing archived for " + route.date.toString(Qt::ISODate).toStdString()));
      return;
    }
    // 503 tells the client that a later try may succeed, unlike the 404 for a day with nothing
    // kept. Neither outcome is cached, so the next request asks the archive again.
    if (answer.outcome == ArchiveAnswer::Failed) {
      respond(TextResponse(503, "the archive cannot be read: " + answer.error.toStdString()));
      return;
    }
    // Only a found day is stored, so a failed read cannot leave an empty image behind.
    pastDays_[route.date] = image;
    Bound(pastDays_, kMaxPastDays);
    respond(DrawPastPicture(route, image));
  });
}

HttpResponse WebHandler::DrawPastPicture(const WebRoute& route, const PlantDataImage& image) {
  std::string error;
  const std::optional<QByteArray> png = Draw(route, image, error);
  // A failed drawing is not kept either; the next request tries again.
  if (!png) return TextResponse(500, "the page cannot be drawn: " + error);
  ++picturesDrawn_;
  // Stored under the date as well as the choice, since the same page is drawn for many days and
  // SequenceEnded drops pictures by date.
  past_[{route.date, route.PictureKey()}] = *png;
  Bound(past_, kMaxPastPictures);
  return Picture(*png, "max-age=60");
}

void WebHandler::Csv(const WebRoute& route, HttpResponder respond) {
  if (!archive_) {
    respond(TextResponse(404, "this service keeps no archive"));
    return;
  }
  archive_->ExportCsv(route.csv, [respond](ArchiveAnswer answer, std::string csv) {
    // Here the archive's own text says why nothing was found; PastPicture words its answer from
    // the date.
    if (answer.outcome == ArchiveAnswer::NotFound) {
      respond(TextResponse(404, answer.error.toStdString()));
      return;
    }
    if (answer.outcome == ArchiveAnswer::Failed) {
      respond(TextResponse(503, "the archive cannot be read: " + answer.error.toStdString()));
      return;
    }
    HttpResponse r;
    r.contentType = "text/csv; charset=utf-8";
    r.body = QByteArray::fromStdString(csv);
    respond(r);
  });
}

std::string WebHandler::InvertersJson() const {
  std::string json = "[";
  for (const InverterValues& v : sources_.state().inverters) {
    // The size exceeds 1 as soon as an element follows the bracket, so the first gets no comma.
    if (json.size() > 1) json += ',';
    json += InverterStatePayload(v);
  }
  return json + "]";
}
