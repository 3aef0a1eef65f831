#include "WebPerformancePage.h"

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
      html += i + 1 == row.size() && !text.isEmpty() ? "<td class=\"problem\">" + text + "</td>" : "<td>" + text + "</td>";
    }
    html += QStringLiteral("</tr>\n");
  }
  html += QStringLiteral("</table></section></main>\n</body>\n</html>\n");
  return html.toStdString();
}
