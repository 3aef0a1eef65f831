#pragma once
// The service's read-only web view: the start page, the pages as pictures
// (live and from the archive), the archive's CSV, the payloads and the
// metrics. Routes are checked in WebRoutes; this answers them.
//
// Pictures of the live pages are drawn when first asked for after a block
// sequence, from the plant data as that sequence left it (a request during
// the next sequence sees no half-received data), and served from memory until
// the next one ends. Every page is drawn with DrawPastPage, so drawing never
// changes the live plant data, scales or pictures.

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "HttpServer.h"
#include "PlantData.h"
#include "WebRoutes.h"
#include "WebSources.h"

class ArchiveReader;
struct ArchiveAnswer;

class WebHandler final : public QObject, public HttpHandler {
 public:
  explicit WebHandler(WebSources sources, QObject* parent = nullptr);
  ~WebHandler() override;

  void Handle(const HttpRequest& request, HttpResponder respond) override;

  // A block sequence has ended (after the scales are derived): the live
  // pictures are drawn anew, and the archive's recent days are read anew.
  void SequenceEnded();

  // Pictures drawn since the start (each drawing and encoding counts once).
  long PicturesDrawn() const { return picturesDrawn_; }

 private:
  HttpResponse Json(const std::string& body) const;
  HttpResponse LivePicture(const WebRoute& route);
  void PastPicture(const WebRoute& route, HttpResponder respond);
  HttpResponse DrawPastPicture(const WebRoute& route, const PlantDataImage& image);
  void Csv(const WebRoute& route, HttpResponder respond);
  std::string InvertersJson() const;
  // The performance pages' data of a month, from the cache of the logger's
  // day or read on the reader's thread; done(nullptr, answer) when none.
  void WithPerformance(const PerformanceChoice& choice,
                       std::function<void(const PerformancePageData*, const ArchiveAnswer& answer)> done);
  void PerformancePicture(const WebRoute& route, HttpResponder respond);
  void PerformancePageOf(const WebRoute& route, HttpResponder respond);
  void PerformanceApi(const WebRoute& route, HttpResponder respond);
  void FleetOf(const WebRoute& route, HttpResponder respond);
  PerformanceChoice LoggersMonth() const;

  WebSources sources_;
  std::unique_ptr<ArchiveReader> archive_;
  std::optional<PlantDataImage> liveImage_;                  // as the newest sequence left it
  std::map<std::string, QByteArray> live_;                   // picture key -> PNG, this sequence
  std::map<QDate, PlantDataImage> pastDays_;                 // rebuilt images of past days
  std::map<std::pair<QDate, std::string>, QByteArray> past_; // (day, picture key) -> PNG
  long picturesDrawn_ = 0;
  // The performance figures change once a day: kept until the logger's date moves.
  QDate performanceDay_;
  std::map<PerformanceChoice, PerformancePageData> performanceData_;
  std::map<std::pair<PerformanceChoice, int>, QByteArray> performancePng_;
  std::map<std::string, std::string> performanceJson_;  // /api/performance by query
};
