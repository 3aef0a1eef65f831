/*
 * Builds two complete German HTML pages as strings: one plant's performance for a month or a
 * single day, and a table of several plants. Both begin with the shared head and its inline style,
 * append their sections to one growing QString and convert it once at the end. The charts are not
 * drawn here: the month page links to PNG addresses that carry the month, the page number and the
 * optional day. Plant names and table texts pass through Esc() before they enter the markup.
 */
#include "WebPerformancePage.h"

#include <cmath>

namespace {
constexpr const char* kStyle = R"(
body{margin:0;font-family:sans-serif;background:#eef1f4;color:#1d2329}
header{background:#27435c;color:#fff;padding:.6em 1em}
header h1{margin:0;font-size:1.3em}
header a{color:#fff}
main{padding:.6em;max-width:1680px;margin:auto}
section{background:#fff;border-radius:6px;padding:.6em .9em;margin:.6em 0}
h2{font-size:1.05em;margin:.2em 0 .5em}
.pages{display:grid;grid-template-columns:repeat(auto-fill,minmax(min(100%,400px),1fr));gap:.6em}
figure{margin:0}
figure img{width:100%;height:auto;display:block;border:1px solid #ccd}
table{border-collapse:collapse}
td,th{padding:.15em .7em;border-bottom:1px solid #e3e7eb;text-align:right}
th{text-align:center}
.problem{color:#b00020;font-weight:bold}
)";

constexpr const char* kPageCaptions[] = {"Tages-PR und Ertrag des Monats", "Monats-PR des Jahres", "Wechselrichter",
                                         "Degradation"};

QString Esc(const QString& s) { return s.toHtmlEscaped(); }

// Both texts go in through one arg() call, which fills %1 and %2 in a single pass, so a title that
// itself contains "%2" stays plain text.
QString Head(const QString& title) {
  return QStringLiteral(
             "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<title>%1</title>\n<style>%2</style>\n</head>\n<body>\n")
      .arg(Esc(title), QString::fromUtf8(kStyle));
}

// A missing or non-finite value gives an empty cell, so the columns after it keep their places.
// The factor is applied before rounding: 0.987 with factor 100 and one decimal shows 98.7.
QString Cell(const std::optional<double>& v, double factor, int decimals) {
  if (!v || !std::isfinite(*v)) return QStringLiteral("<td></td>");
  return QStringLiteral("<td>%1</td>").arg(QString::number(*v * factor, 'f', decimals));
}

// The name goes in unescaped; the callers pass a number or a fixed word, and free text would need
// Esc() first.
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
  // The ampersand is written as an entity because this text lands inside an HTML attribute.
  const QString day = choice.day ? QStringLiteral("&amp;day=%1").arg(*choice.day) : QString();
  html += QStringLiteral("<section><div class=\"pages\">\n");
  // Addresses count pages from 1, captions from 0. The month fills %1, the page %2, and the last
  // call %3 and %4 together.
  for (int page = 1; page <= 4; ++page)
    html += QStringLiteral("<figure><a href=\"/performance/%1.png?page=%2%3\"><img src=\"/performance/%1.png?page=%2%3\" "
                           "width=\"792\" height=\"632\" alt=\"%4\"></a><figcaption>%4</figcaption></figure>\n")
                .arg(month)
                .arg(page)
                .arg(day, Esc(QString::fromUtf8(kPageCaptions[page - 1])));
  html += QStringLiteral("</div></section>\n");
  html += QStringLiteral("<section><h2>Wechselrichter %1</h2>\n<table>\n")
              .arg(choice.day ? QString::asprintf("%02d.%02d.%04d", *choice.day, choice.month, choice.year)
                              : Esc(QString::fromStdString(PerformanceMonthTitle(choice.year, choice.month))));
  html += QStringLiteral("<tr><th>WR</th><th>Energie kWh</th><th>erwartet kWh</th><th>Verlust kWh</th>"
                         "<th>Verfügbarkeit %</th></tr>\n");
  for (const PerformanceInverterFigures& k : data.inverters) html += InverterTableRow(QString::number(k.inverter), k);
  if (data.inverterTotal) html += InverterTableRow(QStringLiteral("Summe"), *data.inverterTotal);
  // The colspan matches the five headings above and has to follow them when a column is added.
  if (data.inverters.empty())
    html += QStringLiteral("<tr><td colspan=\"5\">Keine Wechselrichterwerte für diesen Zeitraum.</td></tr>\n");
  html += QStringLiteral("</table></section>\n</main>\n</body>\n</html>\n");
  return html.toStdString();
}

// Rows appear in the order given, so the heading's "lowest PR first" rests on the caller's
// sorting.
std::string FleetPageHtml(const PerformanceTable& fleet) {
  QString html = Head(QStringLiteral("Anlagen"));
  html += QStringLiteral("<header><h1>Anlagen, niedrigste PR der letzten 30 Tage zuerst</h1>"
                         "<p><a href=\"/fleet.csv\">als CSV</a></p></header>\n<main><section>\n<table>\n"
                         "<tr><th>Anlage</th><th>letzter Zyklus</th><th>heute kWh</th><th>PR gestern</th>"
                         "<th>PR 30 Tage</th><th>Probleme</th></tr>\n");
  for (const auto& row : fleet.rows) {
    html += QStringLiteral("<tr>");
    for (std::size_t i = 0; i < row.size(); ++i) {
      const QString text = row[i] ? Esc(QString::fromStdString(*row[i])) : QString();
      // Only the last cell of a row is marked as a problem, and only when it has text: of six
      // cells, the one at index 5.
      html += i + 1 == row.size() && !text.isEmpty() ? "<td class=\"problem\">" + text + "</td>" : "<td>" + text + "</td>";
    }
    html += QStringLiteral("</tr>\n");
  }
  html += QStringLiteral("</table></section></main>\n</body>\n</html>\n");
  return html.toStdString();
}
