#include "WebPerformancePage.h"

#include <algorithm>
#include <cmath>

#include "WebPage.h"

namespace {
// Added to the web view's shared style.
constexpr const char* kOwnStyle = R"(header a{color:#fff}
table{border-collapse:collapse}
td,th{padding:.15em .7em;border-bottom:1px solid #e3e7eb;text-align:right}
th{text-align:center}
)";


QString Esc(const QString& s) { return s.toHtmlEscaped(); }

QString Head(const QString& title) { return PageHead(title, QString::fromUtf8(kOwnStyle)); }

QString Cell(const std::optional<double>& v, double factor, int decimals) {
  if (!v || !std::isfinite(*v)) return QStringLiteral("<td></td>");
  return QStringLiteral("<td>%1</td>").arg(QString::number(*v * factor, 'f', decimals));
}

QString InverterTableRow(const QString& name, const PerformanceInverterFigures& k) {
  return "<tr><td>" + name + "</td>" + Cell(k.energyKwh, 1, 2) + Cell(k.expectedKwh, 1, 2) + Cell(k.lostKwh, 1, 2) +
         Cell(k.availability, 100, 1) + "</tr>\n";
}
}  // namespace

std::string PerformancePageHtml(const QString& plant, const PerformanceChoice& choice, const PerformancePageData& data) {
  const QString month = QString::asprintf("%04d-%02d", choice.year, choice.month);
  const QString title = QStringLiteral("Auswertung %1 %2").arg(plant, QString::fromStdString(
                                                                          PerformanceMonthTitle(choice.year, choice.month)));
  QString html = Head(title);
  html += QStringLiteral("<header><h1>%1</h1><p><a href=\"/\">zur Übersicht</a></p></header>\n<main>\n").arg(Esc(title));
  const QString day = choice.day ? QStringLiteral("&amp;day=%1").arg(*choice.day) : QString();
  html += QStringLiteral("<section><div class=\"pages\">\n");
  for (const PerformancePage shown : kPerformancePages) {
    const int page = int(shown) + 1;
    html += QStringLiteral("<figure><a href=\"/performance/%1.png?page=%2%3\"><img src=\"/performance/%1.png?page=%2%3\" "
                           "width=\"792\" height=\"632\" alt=\"%4\"></a><figcaption>%4</figcaption></figure>\n")
                .arg(month)
                .arg(page)
                .arg(day, Esc(QString::fromStdString(PerformancePageCaption(shown, data.clearSky))));
  }
  html += QStringLiteral("</div></section>\n");
  if (data.clearSky) {
    const auto percent = [](const std::optional<double>& v) {
      return v && std::isfinite(*v) ? QString::number(*v * 100, 'f', 1) + QStringLiteral(" %") : QStringLiteral("keiner");
    };
    html += QStringLiteral("<section><p>Ohne Einstrahlungssensor: Ertrag gegenüber klarem Himmel im Monat %1 "
                           "(%2 klare Tage), im Jahr %3 (%4 klare Tage).</p></section>\n")
                .arg(percent(data.monthPerformanceRatio))
                .arg(data.monthClearDays.value_or(0))
                .arg(percent(data.yearPerformanceRatio))
                .arg(data.yearClearDays.value_or(0));
  }
  html += QStringLiteral("<section><h2>Wechselrichter %1</h2>\n<table>\n")
              .arg(choice.day ? QString::asprintf("%02d.%02d.%04d", *choice.day, choice.month, choice.year)
                              : Esc(QString::fromStdString(PerformanceMonthTitle(choice.year, choice.month))));
  html += QStringLiteral("<tr><th>WR</th><th>Energie kWh</th><th>erwartet kWh</th><th>Verlust kWh</th>"
                         "<th>Verfügbarkeit %</th></tr>\n");
  for (const PerformanceInverterFigures& k : data.inverters) html += InverterTableRow(QString::number(k.inverter), k);
  if (data.inverterTotal) html += InverterTableRow(QStringLiteral("Summe"), *data.inverterTotal);
  if (data.inverters.empty())
    html += QStringLiteral("<tr><td colspan=\"5\">Keine Wechselrichterwerte für diesen Zeitraum.</td></tr>\n");
  html += QStringLiteral("</table></section>\n</main>\n</body>\n</html>\n");
  return html.toStdString();
}

namespace {
// Narrow screens: the table scrolls sideways inside its box, the form wraps.
constexpr const char* kFleetStyle = R"(form{display:flex;flex-wrap:wrap;gap:.5em;align-items:center;margin:.5em 0}
form input[type=search]{flex:1 1 10em;min-width:8em}
.scroll{overflow-x:auto}
td:first-child{text-align:left}
.pager{display:flex;gap:1em;justify-content:space-between;flex-wrap:wrap}
@media (max-width:600px){td,th{padding:.15em .35em;font-size:.9em}}
)";

const char* SortWord(FleetSort s) {
  switch (s) {
    case FleetSort::Name: return "name";
    case FleetSort::Ratio: return "pr";
    case FleetSort::Lost: return "lost";
    case FleetSort::Problem: return "problem";
  }
  return "pr";
}

// The page's address with the same choice and another page number.
QString FleetLink(const FleetSelection& s, int page, const char* path) {
  QString link = QStringLiteral("%1?sort=%2").arg(QLatin1String(path), QLatin1String(SortWord(s.sort)));
  if (s.limit) link += QStringLiteral("&amp;limit=%1").arg(*s.limit);
  if (s.problemsOnly) link += QStringLiteral("&amp;problems=1");
  if (!s.nameContains.empty()) link += QStringLiteral("&amp;q=%1").arg(Esc(QString::fromStdString(s.nameContains)));
  if (page > 1) link += QStringLiteral("&amp;page=%1").arg(page);
  return link;
}
}  // namespace

std::string FleetPageHtml(const PerformanceTable& fleet, const FleetPageChoice& choice) {
  const FleetSelection& s = choice.selection;
  const int pages = std::max(1, int((choice.rows + kFleetRowsPerPage - 1) / kFleetRowsPerPage));
  QString html = PageHead(QStringLiteral("Anlagen"), QString::fromUtf8(kOwnStyle) + QString::fromUtf8(kFleetStyle));
  html += QStringLiteral("<header><h1>Anlagen</h1><p><a href=\"%1\">als CSV</a></p></header>\n<main><section>\n")
              .arg(FleetLink(s, 1, "/fleet.csv"));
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
  html += QStringLiteral("</select><label><input type=\"checkbox\" name=\"problems\" value=\"1\"%1> nur mit Problemen"
                         "</label>%2<button type=\"submit\">Anzeigen</button></form>\n")
              .arg(s.problemsOnly ? QStringLiteral(" checked") : QString(),
                   s.limit ? QStringLiteral("<input type=\"hidden\" name=\"limit\" value=\"%1\">").arg(*s.limit) : QString());
  html += QStringLiteral("<p>%1 Anlagen, Seite %2 von %3</p>\n").arg(choice.rows).arg(std::min(choice.page, pages)).arg(pages);
  html += QStringLiteral("<div class=\"scroll\"><table>\n"
                         "<tr><th>Anlage</th><th>letzter Zyklus</th><th>heute kWh</th><th>PR gestern</th>"
                         "<th>PR 30 Tage</th><th>Probleme</th></tr>\n");
  for (const auto& row : fleet.rows) {
    html += QStringLiteral("<tr>");
    for (std::size_t i = 0; i < row.size(); ++i) {
      const QString text = row[i] ? Esc(QString::fromStdString(*row[i])) : QString();
      html += i + 1 == row.size() && !text.isEmpty() ? "<td class=\"problem\">" + text + "</td>" : "<td>" + text + "</td>";
    }
    html += QStringLiteral("</tr>\n");
  }
  if (fleet.rows.empty()) html += QStringLiteral("<tr><td colspan=\"6\">Keine Anlage passt zur Auswahl.</td></tr>\n");
  html += QStringLiteral("</table></div>\n<p class=\"pager\">");
  html += choice.page > 1 ? QStringLiteral("<a href=\"%1\" rel=\"prev\">&larr; vorherige Seite</a>")
                                .arg(FleetLink(s, std::min(choice.page, pages) - 1, "/fleet"))
                          : QStringLiteral("<span></span>");
  if (choice.page < pages)
    html += QStringLiteral("<a href=\"%1\" rel=\"next\">nächste Seite &rarr;</a>").arg(FleetLink(s, choice.page + 1, "/fleet"));
  html += QStringLiteral("</p></section></main>\n</body>\n</html>\n");
  return html.toStdString();
}
