/*
 * Builds two German pages as HTML strings: the performance page of a month or a day, and the list
 * of plants. Both start from PageHead and go top to bottom, appending rows made by small helpers.
 * What the reader chooses lives in the addresses: links and GET forms carry the month and day, or
 * the order, filters and page number, and a new request brings them back as the choice. The link
 * helpers therefore have to write the parameters in the form the routes accept. They return text
 * for HTML attributes, with the ampersand already escaped.
 */
#include "WebPerformancePage.h"

#include <QDate>
#include <algorithm>
#include <cmath>

#include "Calendar.h"
#include "GermanFormat.h"
#include "WebPage.h"

namespace {
// Added to the web view's shared style. Narrow screens: a table scrolls
// sideways inside its box, the choices wrap.
constexpr const char* kOwnStyle = R"(header a{color:#fff}
table{border-collapse:collapse}
td,th{padding:.15em .7em;border-bottom:1px solid #e3e7eb;text-align:right}
th{text-align:center}
.scroll{overflow-x:auto}
.choice{display:flex;flex-wrap:wrap;gap:.5em 1em;align-items:center;margin:.5em 0}
.choice form{display:flex;flex-wrap:wrap;gap:.5em;align-items:center}
@media (max-width:600px){td,th{padding:.15em .35em;font-size:.9em}}
)";

QString Esc(const QString& s) { return s.toHtmlEscaped(); }

QString Head(const QString& title) { return PageHead(title, QString::fromUtf8(kOwnStyle)); }

QString Cell(const std::optional<double>& v, double factor, int decimals) {
  // An absent, infinite or NaN value gives an empty cell and not no cell, so the columns behind it
  // stay under their headings.
  if (!v || !std::isfinite(*v)) return QStringLiteral("<td></td>");
  return QStringLiteral("<td>%1</td>").arg(GermanNumber(*v * factor, decimals));
}

// The name goes in unescaped: the callers pass a number or a fixed word. Availability is a
// fraction, so 0.987 is shown as 98.7 percent. The five cells must match the heading row and the
// colspan of the empty-table row.
QString InverterTableRow(const QString& name, const PerformanceInverterFigures& k) {
  return "<tr><td>" + name + "</td>" + Cell(k.energyKwh, 1, 2) + Cell(k.expectedKwh, 1, 2) + Cell(k.lostKwh, 1, 2) +
         Cell(k.availability, 100, 1) + "</tr>\n";
}

// One form serves the month parameter, the picture's path and the value of the month field: May
// 2024 is 2024-05.
QString MonthText(const QDate& month) { return month.toString(QStringLiteral("yyyy-MM")); }

// The result is already escaped; escaping it again would show the entities as text.
QString MonthTitle(const QDate& month) {
  return Esc(QString::fromStdString(PerformanceMonthTitle(month.year(), month.month())));
}

// The address of a month's page, and of its inverter table of one day.
QString PerformanceLink(const QDate& month, std::optional<int> day = std::nullopt) {
  // Only the year and month of the date are used, so a caller may pass any day of the month. May
  // 2024 with day 7 gives /performance?month=2024-05&amp;day=7.
  return "/performance?month=" + MonthText(month) + (day ? QStringLiteral("&amp;day=%1").arg(*day) : QString());
}

// The month before and after and a month field: plain links and a GET form.
QString MonthChoice(const QDate& month) {
  // Date arithmetic carries over the year: before January 2024 comes December 2023.
  const QDate before = month.addMonths(-1), after = month.addMonths(1);
  // The form and both links send no day, so another month opens with the table of the whole month.
  return QStringLiteral("<nav class=\"choice\"><a href=\"%1\" rel=\"prev\">&larr; %2</a>"
                        "<form method=\"get\" action=\"/performance\"><label>Monat <input type=\"month\" name=\"month\" "
                        "value=\"%3\" placeholder=\"JJJJ-MM\" pattern=\"[0-9]{4}-[0-9]{2}\" required></label>"
                        "<button type=\"submit\">Anzeigen</button></form>"
                        "<a href=\"%4\" rel=\"next\">%5 &rarr;</a></nav>\n")
      .arg(PerformanceLink(before), MonthTitle(before), MonthText(month), PerformanceLink(after), MonthTitle(after));
}

// For the inverter table: the day before and after the chosen one and the
// whole month, and a day field.
QString DayChoice(const QDate& month, std::optional<int> day) {
  QString html = QStringLiteral("<nav class=\"choice\">");
  // Month and day come from the same date, so a step across the end of a month changes both: the
  // day before 1 March 2024 links to month 2024-02 and day 29.
  const auto dayLink = [](const QDate& d, const QString& text) {
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(PerformanceLink(d, d.day()), text);
  };
  if (day) {
    // The day must exist in the month, otherwise the date is invalid and so are the links made
    // from it.
    const QDate shown(month.year(), month.month(), *day);
    html += dayLink(shown.addDays(-1), "&larr; " + GermanDate(shown.addDays(-1)));
  }
  // The hidden field keeps the month, because a GET form replaces the whole query of the address.
  // The largest day follows the month's length, so the field stays within the month and the links
  // at its sides lead out of it.
  html += QStringLiteral("<form method=\"get\" action=\"/performance\"><input type=\"hidden\" name=\"month\" value=\"%1\">"
                         "<label>Tag <input type=\"number\" name=\"day\" min=\"1\" max=\"%2\" value=\"%3\" required></label>"
                         "<button type=\"submit\">Anzeigen</button></form>")
              .arg(MonthText(month))
              .arg(month.daysInMonth())
              .arg(day ? QString::number(*day) : QString());
  if (day) {
    const QDate shown(month.year(), month.month(), *day);
    html += dayLink(shown.addDays(1), GermanDate(shown.addDays(1)) + " &rarr;");
    html += QStringLiteral("<a href=\"%1\">ganzer Monat</a>").arg(PerformanceLink(month));
  }
  return html + "</nav>\n";
}
}  // namespace

std::string PerformancePageHtml(const QString& plant, const PerformanceChoice& choice, const PerformancePageData& data) {
  const QDate firstDay(choice.year, choice.month, 1);
  const QString month = MonthText(firstDay);
  // Kept as plain text, since PageHead escapes the title itself and the heading below escapes it
  // once more for its own place.
  const QString title = QStringLiteral("Auswertung %1 %2").arg(plant, QString::fromStdString(
                                                                          PerformanceMonthTitle(choice.year, choice.month)));
  QString html = Head(title);
  html += QStringLiteral("<header><h1>%1</h1><p><a href=\"/\">zur Übersicht</a></p></header>\n<main>\n").arg(Esc(title));
  // Goes along with each picture's address, so the pictures show the same day as the table.
  const QString day = choice.day ? QStringLiteral("&amp;day=%1").arg(*choice.day) : QString();
  html += "<section>" + MonthChoice(firstDay) + "<div class=\"pages\">\n";
  for (const PerformancePage shown : kPerformancePages) {
    // The enumerators count from 0 and the page parameter from 1, so the first picture is asked
    // for with page=1.
    const int page = int(shown) + 1;
    // The caption goes in with the last arg call, so no later call can take a percent sign in it
    // for a placeholder.
    html += QStringLiteral("<figure><a href=\"/performance/%1.png?page=%2%3\"><img src=\"/performance/%1.png?page=%2%3\" "
                           "width=\"792\" height=\"632\" alt=\"%4\"></a><figcaption>%4</figcaption></figure>\n")
                .arg(month)
                .arg(page)
                .arg(day, Esc(QString::fromStdString(PerformancePageCaption(shown, data.clearSky))));
  }
  html += QStringLiteral("</div></section>\n");
  // This paragraph appears for results measured against the clear sky, where there is no
  // irradiation sensor.
  if (data.clearSky) {
    const auto percent = [](const std::optional<double>& v) {
      // The ratio is a fraction: 0.953 becomes 95.3 percent in German notation. A missing or
      // non-finite ratio is put into words, as an empty place would break the sentence.
      return v && std::isfinite(*v) ? GermanNumber(*v * 100, 1) + QStringLiteral(" %") : QStringLiteral("keiner");
    };
    // A missing count is shown as 0 clear days.
    const auto clearDays = [](const std::optional<int>& n) { return Counted(n.value_or(0), "klarer Tag", "klare Tage"); };
    html += QStringLiteral("<section><p>Ohne Einstrahlungssensor: Ertrag gegenüber klarem Himmel im Monat %1 "
                           "(%2), im Jahr %3 (%4).</p></section>\n")
                .arg(percent(data.monthPerformanceRatio), clearDays(data.monthClearDays),
                     percent(data.yearPerformanceRatio), clearDays(data.yearClearDays));
  }
  html += QStringLiteral("<section><h2>Wechselrichter %1</h2>\n%2<div class=\"scroll\"><table>\n")
              .arg(choice.day ? GermanDate(QDate(choice.year, choice.month, *choice.day)) : MonthTitle(firstDay),
                   DayChoice(firstDay, choice.day));
  html += QStringLiteral("<tr><th>WR</th><th>Energie kWh</th><th>erwartet kWh</th><th>Verlust kWh</th>"
                         "<th>Verfügbarkeit %</th></tr>\n");
  for (const PerformanceInverterFigures& k : data.inverters) html += InverterTableRow(QString::number(k.inverter), k);
  // The total uses the same row builder as the inverters, so its columns line up with theirs.
  if (data.inverterTotal) html += InverterTableRow(QStringLiteral("Summe"), *data.inverterTotal);
  if (data.inverters.empty())
    html += QStringLiteral("<tr><td colspan=\"5\">Keine Wechselrichterwerte für diesen Zeitraum.</td></tr>\n");
  html += QStringLiteral("</table></div></section>\n</main>\n</body>\n</html>\n");
  return html.toStdString();
}

namespace {
// The search form wraps on narrow screens.
constexpr const char* kFleetStyle = R"(form{display:flex;flex-wrap:wrap;gap:.5em;align-items:center;margin:.5em 0}
form input[type=search]{flex:1 1 10em;min-width:8em}
td:first-child{text-align:left}
.pager{display:flex;gap:1em;justify-content:space-between;flex-wrap:wrap}
)";

// These words go into links and the select field and come back as the sort parameter, so they must
// be words the route accepts. The switch has no default, which lets a compiler warn when an
// enumerator is added; the last return covers a value outside the enumeration.
const char* SortWord(FleetSort s) {
  switch (s) {
    case FleetSort::Name: return "name";
    case FleetSort::Ratio: return "pr";
    case FleetSort::Lost: return "lost";
    case FleetSort::Problem: return "problem";
  }
  return "pr";
}

QString FleetTableRow(const FleetRow& row) {
  std::string problems;
  // Joined with a semicolon between the entries and none at the ends: two problems a and b become
  // a;b. The joined text is escaped once, below.
  for (const std::string& p : row.problems) problems += (problems.empty() ? "" : ";") + p;
  return "<tr><td>" + Esc(row.plant) + "</td><td>" +
         (row.lastCycle ? GermanTime(CalendarTimeText(*row.lastCycle)) : QString()) + "</td>" + Cell(row.todayKwh, 1, 2) +
         Cell(row.ratioYesterday, 1, 3) + Cell(row.ratio30d, 1, 3) +
         (problems.empty() ? QStringLiteral("<td></td>")
                           : "<td class=\"problem\">" + Esc(QString::fromStdString(problems)) + "</td>") +
         "</tr>\n";
}

// The page's address with the same choice and another page number.
QString FleetLink(const FleetSelection& s, int page, const char* path) {
  // The path is a parameter because the page and its CSV form take the same selection.
  QString link = QStringLiteral("%1?sort=%2").arg(QLatin1String(path), QLatin1String(SortWord(s.sort)));
  if (s.limit) link += QStringLiteral("&amp;limit=%1").arg(*s.limit);
  if (s.problemsOnly) link += QStringLiteral("&amp;problems=1");
  // The text is escaped for HTML but not percent-encoded. That works because the route accepts
  // just letters, digits, _ and - here; a wider pattern there would need encoding here.
  if (!s.nameContains.empty()) link += QStringLiteral("&amp;q=%1").arg(Esc(QString::fromStdString(s.nameContains)));
  // Page 1 is the default and is left out, as is a page 0 that the link backwards can ask for.
  if (page > 1) link += QStringLiteral("&amp;page=%1").arg(page);
  return link;
}
}  // namespace

std::string FleetPageHtml(const std::vector<FleetRow>& fleet, const FleetPageChoice& choice) {
  const FleetSelection& s = choice.selection;
  // Rounds up: with 50 rows a page, 120 plants give 169 / 50 = 3 pages and 50 plants give 99 / 50
  // = 1. No plants give 0, which is raised to 1 so that the page line reads 1 of 1.
  const int pages = std::max(1, int((choice.rows + kFleetRowsPerPage - 1) / kFleetRowsPerPage));
  QString html = PageHead(QStringLiteral("Anlagen"), QString::fromUtf8(kOwnStyle) + QString::fromUtf8(kFleetStyle));
  html += QStringLiteral("<header><h1>Anlagen</h1><p><a href=\"/\">zur Übersicht</a> · <a href=\"%1\">als CSV</a></p>"
                         "</header>\n<main><section>\n")
              .arg(FleetLink(s, 1, "/fleet.csv"));
  // There is no page field, so a new search starts at page 1. The pattern and the length repeat
  // the route's rule for q, so the browser can object before a request is sent.
  html += QStringLiteral("<form method=\"get\" action=\"/fleet\" role=\"search\">"
                         "<input type=\"search\" name=\"q\" value=\"%1\" placeholder=\"Anlagenname\" maxlength=\"32\" "
                         "pattern=\"[A-Za-z0-9_\\-]*\" aria-label=\"Anlagenname\">"
                         "<select name=\"sort\" aria-label=\"Reihenfolge\">")
              .arg(Esc(QString::fromStdString(s.nameContains)));
  const std::pair<FleetSort, const char*> orders[] = {{FleetSort::Ratio, "niedrigste PR 30 Tage zuerst"},
                                                      {FleetSort::Lost, "größter Verlust 30 Tage zuerst"},
                                                      {FleetSort::Problem, "meiste Probleme zuerst"},
                                                      {FleetSort::Name, "nach Name"}};
  for (const auto& [order, text] : orders)
    html += QStringLiteral("<option value=\"%1\"%2>%3</option>")
                .arg(QLatin1String(SortWord(order)), order == s.sort ? QStringLiteral(" selected") : QString(),
                     Esc(QString::fromUtf8(text)));
  // An unticked box sends nothing, which the route reads as no filter. The limit has no visible
  // field and travels as a hidden one, otherwise sending the form would lose it.
  html += QStringLiteral("</select><label><input type=\"checkbox\" name=\"problems\" value=\"1\"%1> nur mit Problemen"
                         "</label>%2<button type=\"submit\">Anzeigen</button></form>\n")
              .arg(s.problemsOnly ? QStringLiteral(" checked") : QString(),
                   s.limit ? QStringLiteral("<input type=\"hidden\" name=\"limit\" value=\"%1\">").arg(*s.limit) : QString());
  html += QStringLiteral("<p>%1, Seite %2 von %3</p>\n")
              .arg(Counted(static_cast<long long>(choice.rows), "Anlage", "Anlagen"))
              .arg(std::min(choice.page, pages))
              .arg(pages);
  html += QStringLiteral("<div class=\"scroll\"><table>\n"
                         "<tr><th>Anlage</th><th>letzter Zyklus</th><th>heute kWh</th><th>PR gestern</th>"
                         "<th>PR 30 Tage</th><th>Probleme</th></tr>\n");
  for (const FleetRow& row : fleet) html += FleetTableRow(row);
  if (fleet.empty()) html += QStringLiteral("<tr><td colspan=\"6\">Keine Anlage passt zur Auswahl.</td></tr>\n");
  html += QStringLiteral("</table></div>\n<p class=\"pager\">");
  // Counts back from the capped page: page 9 of 3 links to page 2. If there is one page, the
  // result is 0 and FleetLink writes the address without a number. The empty span holds the left
  // place, so the next link stays on the right.
  html += choice.page > 1 ? QStringLiteral("<a href=\"%1\" rel=\"prev\">&larr; vorherige Seite</a>")
                                .arg(FleetLink(s, std::min(choice.page, pages) - 1, "/fleet"))
                          : QStringLiteral("<span></span>");
  if (choice.page < pages)
    html += QStringLiteral("<a href=\"%1\" rel=\"next\">nächste Seite &rarr;</a>").arg(FleetLink(s, choice.page + 1, "/fleet"));
  html += QStringLiteral("</p></section></main>\n</body>\n</html>\n");
  return html.toStdString();
}
