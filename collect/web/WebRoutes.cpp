/*
 * Decides from the path and the query what a request asks for, and checks the parameters on the
 * way. RouteOf tries the patterns with variable parts first, then the performance and fleet paths,
 * and last a table of fixed paths. A helper for each group fills a WebRoute with its kind and the
 * parsed values, or returns a refusal with a status and a German reason. Unknown paths and tables
 * give 404, bad or unknown parameters 400. Whoever takes the result has to look at the status
 * before the kind.
 */
#include "WebRoutes.h"

#include "ArchiveKeys.h"
#include "ViewTable.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <initializer_list>

namespace {
constexpr const char* kMonthForm = "Der Monat muss als JJJJ-MM angegeben werden";

// The kind keeps its default here, so the status alone marks a refusal.
WebRoute Refuse(int status, std::string reason) {
  WebRoute r;
  r.status = status;
  r.reason = std::move(reason);
  return r;
}

WebRoute UnknownParameter(const std::string& name) { return Refuse(400, "Unbekannter Parameter \"" + name + "\""); }

WebRoute Simple(WebRoute::Kind kind) {
  WebRoute r;
  r.kind = kind;
  return r;
}

// The first parameter not in `allowed`, or none.
std::optional<std::string> Unexpected(const std::map<std::string, std::string>& query,
                                      std::initializer_list<const char*> allowed) {
  // The map is sorted by name, so with several unknown parameters the alphabetically first is
  // reported.
  for (const auto& entry : query) {
    const std::string& name = entry.first;  // a plain name: clang 14 cannot capture a structured binding
    if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return name == a; })) return name;
  }
  return std::nullopt;
}

std::optional<int> SmallNumber(const std::string& text, int lo, int hi) {
  // Six digits at most keep std::stoi from overflowing, and the digit test keeps it from throwing.
  // Signs, blanks and leading zeros are refused: 0 and 24 pass, 007 and +5 do not. The limits lo
  // and hi are included.
  if (text.empty() || text.size() > 6 || (text.size() > 1 && text[0] == '0') ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int n = std::stoi(text);
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

// View number and the page and ticks of /view/<N>.png and its past-day form.
WebRoute ViewRoute(WebRoute::Kind kind, const std::string& number, const std::map<std::string, std::string>& query) {
  const std::optional<int> id = SmallNumber(number, 1, 12);
  // The range alone is not enough, as the numbers have a gap at 8; FindView decides whether the
  // view exists.
  if (!id || !FindView(*id)) return Refuse(400, "Keine Seite " + number + " (Seiten 1 bis 7 und 9 bis 12)");
  if (const auto bad = Unexpected(query, {"page", "ticked"})) return UnknownParameter(*bad);
  WebRoute r;
  r.kind = kind;
  r.viewId = *id;
  if (const auto p = query.find("page"); p != query.end()) {
    // The value is checked for all views but kept just from view 10 on. The others stay at the
    // default page, so their picture keys do not differ by a parameter without effect.
    if (p->second != "0" && p->second != "24") return Refuse(400, "Die Seite (page) muss 0 oder 24 sein");
    if (*id >= 10) r.choice.page = std::stoi(p->second);
  }
  if (const auto t = query.find("ticked"); t != query.end()) {
    std::optional<std::vector<int>> ticked = ParseTickedList(t->second);
    if (!ticked) return Refuse(400, "Die angekreuzten Zähler (ticked) sind 1 bis 48, durch Kommas getrennt, oder none");
    // Sorted and without repeats, the same set of ticks gives the same picture key: 3,1,3 becomes
    // 1,3.
    std::sort(ticked->begin(), ticked->end());
    ticked->erase(std::unique(ticked->begin(), ticked->end()), ticked->end());
    r.choice.ticked = *ticked;
  }
  // Ticks count for view 9 alone. The others fall back to the default ticks and share one key,
  // though a malformed list has already been refused above.
  if (*id != 9) r.choice.ticked = ViewChoice{}.ticked;
  return r;
}

WebRoute CsvRoute(const std::string& name, const std::map<std::string, std::string>& query) {
  const std::optional<ArchiveRecord> record = CsvRecordNamed(name);
  if (!record) return Refuse(404, "Keine Tabelle \"" + name + "\"");
  WebRoute r;
  r.kind = WebRoute::Csv;
  std::string error;
  // The parameters depend on the table, so the parser checks them all and supplies the reason for
  // a refusal.
  const std::optional<CsvQuery> csv = ParseCsvQuery(*record, query, &error);
  if (!csv) return Refuse(400, error);
  r.csv = *csv;
  return r;
}

// month=YYYY-MM and day=D of the month, for the performance page and pictures.
std::optional<std::string> ParseChoice(const std::map<std::string, std::string>& query, std::optional<QDate> month,
                                       WebRoute& r) {
  // Returns the text of an error, so an empty result means success. The picture route brings the
  // month from its path and has already refused a month parameter; the page route starts without
  // one.
  if (const auto m = query.find("month"); m != query.end()) {
    month = ParseIsoMonth(m->second);
    if (!month) return kMonthForm;
  }
  std::optional<int> day;
  if (const auto d = query.find("day"); d != query.end()) {
    day = SmallNumber(d->second, 1, 31);
    // The first check allows 1 to 31, the second compares with the month's length: day 30 of
    // 2023-02 is refused because 30 is more than 28.
    if (!day || (month && *day > month->daysInMonth())) return "Der Tag (day) muss ein Tag des Monats sein";
  }
  // With neither month nor day, r.performance is left as it was.
  if (month) r.performance = PerformanceChoice{month->year(), month->month(), day};
  else if (day) return "Zum Tag (day) gehört ein Monat (month=JJJJ-MM)";
  return std::nullopt;
}

WebRoute PerformanceApiRoute(const std::map<std::string, std::string>& query) {
  if (const auto bad = Unexpected(query, {"from", "to", "by"})) return UnknownParameter(*bad);
  WebRoute r;
  r.kind = WebRoute::PerformanceApi;
  std::string error;
  const std::optional<PerformanceQuery> q = ParsePerformanceQuery(query, &error);
  if (!q) return Refuse(400, error);
  // Both ends are optional and converted separately, so a range may be open on either side.
  if (q->from) r.from = ArchiveKeys::ToArchive(*q->from);
  if (q->to) r.to = ArchiveKeys::ToArchive(*q->to);
  r.by = q->by;
  return r;
}

// /fleet and /fleet.csv: sort=pr|lost|problem|name (default pr), limit=N,
// problems=1, q=part of a plant's name, page=N (the HTML page).
WebRoute FleetRoute(WebRoute::Kind kind, const std::map<std::string, std::string>& query) {
  if (const auto bad = Unexpected(query, {"sort", "limit", "problems", "q", "page"}))
    return UnknownParameter(*bad);
  WebRoute r = Simple(kind);
  // The default order is set here and holds when sort is missing.
  r.fleet.sort = FleetSort::Ratio;
  if (const auto sort = query.find("sort"); sort != query.end()) {
    const auto order = FleetSortNamed(sort->second);
    if (!order) return Refuse(400, "Die Reihenfolge (sort) ist pr, lost, problem oder name");
    r.fleet.sort = *order;
  }
  if (const auto limit = query.find("limit"); limit != query.end()) {
    const std::optional<int> n = SmallNumber(limit->second, 1, 100000);
    if (!n) return Refuse(400, "Die Anzahl (limit) muss eine Zahl von 1 bis 100000 sein");
    r.fleet.limit = std::size_t(*n);
  }
  if (const auto problems = query.find("problems"); problems != query.end()) {
    if (problems->second != "1" && problems->second != "0") return Refuse(400, "Nur mit Problemen (problems) ist 1 oder 0");
    r.fleet.problemsOnly = problems->second == "1";
  }
  if (const auto q = query.find("q"); q != query.end()) {
    // A part of a plant's name: its letters only, so nothing else reaches the page.
    static const QRegularExpression namePart(QStringLiteral("^[A-Za-z0-9_-]{0,32}\\z"));
    if (!namePart.match(QString::fromStdString(q->second)).hasMatch())
      return Refuse(400, "Der Suchtext (q) ist ein Teil eines Anlagennamens (Buchstaben, Ziffern, _ und -)");
    r.fleet.nameContains = q->second;
  }
  if (const auto page = query.find("page"); page != query.end()) {
    // The number of pages is not known here, so a page beyond the last passes; FleetPageHtml caps
    // the number it shows.
    const std::optional<int> n = SmallNumber(page->second, 1, 100000);
    if (!n) return Refuse(400, "Die Seite (page) muss eine Zahl ab 1 sein");
    r.fleetPage = *n;
  }
  return r;
}
}  // namespace

std::array<bool, kCounters> ViewChoice::TickedBoxes() const {
  std::array<bool, kCounters> boxes{};
  // Counter k goes to box k - 1. Numbers outside 1 to kCounters are skipped, which protects the
  // array index.
  for (const int k : ticked)
    if (k >= 1 && k <= kCounters) boxes[std::size_t(k - 1)] = true;
  return boxes;
}

std::string WebRoute::PictureKey() const {
  // View 9 on page 0 with ticks 1 and 3 gives 9/0/1,3, and the comma after each number keeps 1,2
  // apart from 12. The date is not part of the key, so it tells pictures apart within one date.
  std::string key = std::to_string(viewId) + "/" + std::to_string(choice.page) + "/";
  for (const int k : choice.ticked) key += std::to_string(k) + ",";
  return key;
}

WebRoute RouteOf(const std::string& path, const std::map<std::string, std::string>& query) {
  // Stands before the patterns, so a path with two dots in a row matches none of them, whatever
  // the rest looks like.
  if (path.find("..") != std::string::npos) return Refuse(404, kNotFound);
  // The patterns are static and so built once, at the first call. They accept any digits, so a
  // view number that does not exist gets ViewRoute's 400 with its reason and not a plain 404.
  static const QRegularExpression liveView(QStringLiteral("^/view/([0-9]+)\\.png\\z"));
  static const QRegularExpression pastView(QStringLiteral("^/archive/([^/]+)/view/([0-9]+)\\.png\\z"));
  static const QRegularExpression csv(QStringLiteral("^/archive/([a-z]+)\\.csv\\z"));
  const QString p = QString::fromStdString(path);
  if (const auto m = liveView.match(p); m.hasMatch())
    return ViewRoute(WebRoute::LiveView, m.captured(1).toStdString(), query);
  if (const auto m = pastView.match(p); m.hasMatch()) {
    const std::string dateText = m.captured(1).toStdString();
    const std::optional<QDate> date = ParseIsoDate(dateText);
    if (!date) return Refuse(400, "Das Datum muss ein Kalendertag JJJJ-MM-TT sein");
    // ViewRoute may return a refusal; setting the date on it changes nothing about its status.
    WebRoute r = ViewRoute(WebRoute::PastView, m.captured(2).toStdString(), query);
    r.date = *date;
    return r;
  }
  if (const auto m = csv.match(p); m.hasMatch()) return CsvRoute(m.captured(1).toStdString(), query);
  static const QRegularExpression performancePicture(QStringLiteral("^/performance/([^/]+)\\.png\\z"));
  if (const auto m = performancePicture.match(p); m.hasMatch()) {
    const std::optional<QDate> month = ParseIsoMonth(m.captured(1).toStdString());
    if (!month) return Refuse(400, kMonthForm);
    // The month stands in the path, so a second one in the query is refused as unknown.
    if (const auto bad = Unexpected(query, {"page", "day"})) return UnknownParameter(*bad);
    WebRoute r;
    r.kind = WebRoute::PerformancePicture;
    if (const auto error = ParseChoice(query, month, r)) return Refuse(400, *error);
    if (const auto page = query.find("page"); page != query.end()) {
      // These are the numbers that the performance page writes into its picture links, counted
      // from 1.
      const std::optional<int> n = SmallNumber(page->second, 1, 4);
      if (!n) return Refuse(400, "Die Seite (page) muss 1 bis 4 sein");
      r.performancePage = *n;
    }
    return r;
  }
  if (path == "/performance") {
    if (const auto bad = Unexpected(query, {"month", "day"})) return UnknownParameter(*bad);
    WebRoute r;
    r.kind = WebRoute::PerformancePage;
    if (const auto error = ParseChoice(query, std::nullopt, r)) return Refuse(400, *error);
    return r;
  }
  if (path == "/api/performance") return PerformanceApiRoute(query);
  if (path == "/fleet") return FleetRoute(WebRoute::Fleet, query);
  if (path == "/fleet.csv") return FleetRoute(WebRoute::FleetCsv, query);

  static const std::map<std::string, WebRoute::Kind> kFixed{
      {"/", WebRoute::Page},           {"/api/state", WebRoute::State}, {"/api/inverters", WebRoute::Inverters},
      {"/api/health", WebRoute::Health}, {"/metrics", WebRoute::Metrics}};
  const auto fixed = kFixed.find(path);
  if (fixed == kFixed.end()) return Refuse(404, kNotFound);
  // The fixed paths take no parameters, so the first one found is named in the refusal.
  if (!query.empty()) return UnknownParameter(query.begin()->first);
  return Simple(fixed->second);
}
