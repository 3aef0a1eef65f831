/*
 * Builds the German start page as one string of HTML with its style and script inside. LivePage
 * takes the head from PageHead, then adds the figures, the problems, the pictures of the views and
 * the links, and ends with a script that watches the service. The small builders return finished
 * markup or plain text, and whoever puts plain text into markup has to escape it. The page never
 * changes its own content: when the script sees a new logger time, or the page has grown old, it
 * reloads the whole page.
 */
#include "WebPage.h"

#include "ProblemTexts.h"

#include <QRegularExpression>
#include <array>
#include <optional>

#include "ViewTable.h"
#include "GermanFormat.h"

namespace {
// Seconds between two looks at /api/state, and the longest a page stays
// without reloading (so the data's age and the problems stay current).
constexpr int kPollMs = 5000;
// The age is looked at on a poll tick, so the reload comes with the first tick past this limit, up
// to about one poll interval later.
constexpr int kMaxPageAgeMs = 65000;

// The rules both pages use; each page adds its own.
constexpr const char* kPageStyle = R"(
body{margin:0;font-family:sans-serif;background:#eef1f4;color:#1d2329}
header{background:#27435c;color:#fff;padding:.6em 1em}
header h1{margin:0;font-size:1.3em}
main{padding:.6em;max-width:1680px;margin:auto}
section{background:#fff;border-radius:6px;padding:.6em .9em;margin:.6em 0}
h2{font-size:1.05em;margin:.2em 0 .5em}
.pages{display:grid;grid-template-columns:repeat(auto-fill,minmax(min(100%,400px),1fr));gap:.6em}
figure{margin:0}
figure img{width:100%;height:auto;display:block;border:1px solid #ccd}
.problem{color:#b00020;font-weight:bold}
)";

// PageHead puts these rules behind the shared ones, so a rule here wins over a shared rule of
// equal weight.
constexpr const char* kLiveStyle = R"(header p{margin:.2em 0 0;font-size:.9em}
.figures{display:grid;grid-template-columns:repeat(auto-fill,minmax(15em,1fr));gap:.2em 1.5em}
.figures div{display:flex;justify-content:space-between;border-bottom:1px solid #e3e7eb;padding:.15em 0}
.figures span{font-family:monospace;font-size:1.05em}
.ok{color:#1b6e2a}
figcaption{font-size:.9em;padding:.2em 0}
)";

// Escapes &, <, > and the double quote. A single quote passes unchanged, so attributes that take
// such text must stand in double quotes.
QString Esc(const QString& s) { return s.toHtmlEscaped(); }

template <class T>
QString WithUnit(const std::optional<T>& v, double factor, int decimals, const char* unit) {
  // A missing figure shows dashes without a unit. Otherwise the factor converts before rounding:
  // 12340 W with factor 0.001 and two decimals is shown as 12.34 kW in German notation. The unit
  // is read as UTF-8 because of signs such as ² and °.
  if (!v) return QStringLiteral("---");
  return GermanNumber(double(*v) * factor, decimals) + QString::fromUtf8(unit);
}

// Takes plain text and escapes both parts. Both go into one arg call, so a percent sign with a
// digit in the label is not taken for a placeholder.
QString Row(const QString& label, const QString& value) {
  return QStringLiteral("<div>%1<span>%2</span></div>\n").arg(Esc(label), Esc(value));
}

// Labels as the daily-values page writes them, where it has the figure.
QString Figures(const PlantValues& v) {
  // Figures that always exist are wrapped in std::optional here, because WithUnit deduces T and
  // deduction does not look through a conversion.
  const struct {
    const char* label;
    QString value;
  } rows[] = {
      {"akt.Leist:", WithUnit(std::optional(v.powerW), 0.001, 2, " kW")},
      {"max.Leist:", WithUnit(std::optional(v.maxPowerW), 0.001, 2, " kW")},
      {"heute:", WithUnit(std::optional(v.todayKwh), 1, 2, " kWh")},
      {"gestern:", WithUnit(std::optional(v.yesterdayKwh), 1, 1, " kWh")},
      {"Monat:", WithUnit(std::optional(v.monthKwh), 1, 2, " kWh")},
      {"Jahr:", WithUnit(std::optional(v.yearKwh), 1, 2, " kWh")},
      {"gesamt:", WithUnit(std::optional(v.totalKwh), 1, 2, " kWh")},
      {"Einstrahlung jetzt:", WithUnit(v.irradiationWm2, 1, 0, " W/m²")},
      {"Einstrahlung heute:", WithUnit(v.todayIrradiationKwhM2, 1, 3, " kWh/m²")},
      {"max. Modultemperatur:", WithUnit(v.moduleTempMaxC, 1, 0, " °C")},
      {"Wechselrichter:", QString::number(v.inverters)},
      {"Abweichung:", v.deviatingInverter ? QStringLiteral("Z%1").arg(*v.deviatingInverter) : QStringLiteral("keine")},
  };
  QString html;
  for (const auto& row : rows) html += Row(QString::fromUtf8(row.label), row.value);
  return html;
}

QString Problems(const CollectState& state) {
  QString html;
  // The same sentences as the messages and Home Assistant.
  const auto line = [](const ProblemId& id, LoggerSilence kind = LoggerSilence::Silent) {
    // The flag true asks for the sentence of a problem that is present. The kind of silence is
    // passed for the logger; the inverters use the default.
    return QStringLiteral("<li class=\"problem\">%1.</li>\n").arg(Esc(QString::fromStdString(ProblemText(id, true, kind))));
  };
  if (state.loggerProblem) html += line(ProblemId::Logger(), state.logger);
  // Inverters are numbered from 1 and their flags are stored from 0, so inverter 1 reads index 0.
  for (int k = 1; k <= kAlertInverters; ++k)
    if (state.inverterProblems[std::size_t(k - 1)]) html += line(ProblemId::Inverter(k));
  if (state.performanceProblem)
    html += QStringLiteral("<li class=\"problem\">Anlage unter Erwartung: <a href=\"/performance\">Auswertung</a></li>\n");
  // Tests what the logger, inverter and performance checks above have written; the notes on
  // messages and the archive are added later and do not count here.
  if (html.isEmpty()) html = QStringLiteral("<li class=\"ok\">Keine Probleme.</li>\n");
  // Messages to the owner that have not gone out yet, and why.
  const HealthValues& h = state.health;
  if (h.messagesWaiting && *h.messagesWaiting > 0)
    html += QStringLiteral("<li>Nachrichten an den Besitzer warten: %1</li>\n").arg(*h.messagesWaiting);
  if (h.messageProblem)
    html += QStringLiteral("<li class=\"problem\">Nachrichten werden nicht zugestellt: %1</li>\n")
                .arg(Esc(QString::fromStdString(*h.messageProblem)));
  // An archive that cannot be written, and the rows kept meanwhile.
  if (h.archive && !h.archive->writing)
    html += QStringLiteral("<li class=\"problem\">%1 (%2)</li>\n")
                .arg(Esc(QString::fromStdString(h.archive->problem.value_or("Archiv kann nicht geschrieben werden"))),
                     Counted(h.archive->waitingRows, "Zeile wartet", "Zeilen warten"));
  return "<ul>\n" + html + "</ul>\n";
}

// Returns plain text, which LivePage escapes.
QString DataAge(const HealthValues& health) {
  if (!health.dataAgeS) return QStringLiteral("noch keine vollständigen Daten");
  return QStringLiteral("%1 s").arg(*health.dataAgeS);
}

// Returns markup with a span in it, so LivePage must insert it unescaped. With no viewers it is
// empty, separator included.
QString Viewers(const HealthValues& health) {
  if (health.viewers == 0) return {};
  return QStringLiteral(" · Monitore über den Dienst: <span id=\"viewers\">%1</span>").arg(health.viewers);
}

QString Pages() {
  QString html;
  for (const ViewEntry& v : AllViews()) {
    const QString caption = Esc(QString::fromUtf8(ViewCaption(v.viewId)));
    // The width and height reserve the picture's place before it loads, while the style scales it
    // to its column. The onload handler notes the real width in data-loaded, which stays unset if
    // the picture fails.
    html += QStringLiteral(
                "<figure id=\"view-%1\"><a href=\"/view/%1.png\"><img src=\"/view/%1.png\" width=\"792\" height=\"632\" "
                "alt=\"%2\" onload=\"this.dataset.loaded=this.naturalWidth\"></a><figcaption>%2</figcaption></figure>\n")
                .arg(v.viewId)
                .arg(caption);
  }
  return html;
}

QString Script(const QString& time) {
  // The time must already be a script literal, quoted or null. The age check stands before the
  // request and so does not depend on a reply. A failed request is dropped and the next tick tries
  // again.
  return QStringLiteral(
             "<script>\n"
             "(function(){var shown=%1,loaded=Date.now();\n"
             "setInterval(function(){\n"
             "if(Date.now()-loaded>%2){location.reload();return;}\n"
             "fetch('/api/state',{cache:'no-store'}).then(function(r){return r.json();})\n"
             ".then(function(s){if(s.time!==shown)location.reload();}).catch(function(){});\n"
             "},%3);})();\n"
             "</script>\n")
      .arg(time, QString::number(kMaxPageAgeMs), QString::number(kPollMs));
}
}  // namespace

QString PageHead(const QString& title, const QString& ownRules, const QString& extra) {
  // The values go in with one arg call, which does not search inserted text for further
  // placeholders. The body stays open, so the caller has to write the closing tags.
  return QStringLiteral(
             "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<title>%1</title>\n%2<style>%3%4</style>\n</head>\n<body>\n")
      .arg(Esc(title), extra, QString::fromUtf8(kPageStyle), ownRules);
}

std::string LivePage(const QString& plant, const CollectState& state, bool fleet) {
  const std::optional<std::string>& time = state.plant.time;
  const QString shownTime = time ? GermanTime(*time) : QStringLiteral("---");
  // The logger's time as a script literal: digits, '-', ':' and 'T' only.
  const QString timeLiteral = time ? "\"" + QString::fromStdString(*time).remove(QRegularExpression("[^0-9T:-]")) + "\""
                                   : QStringLiteral("null");
  // Without scripting the poll cannot run, so a refresh every 60 seconds takes its place.
  QString html = PageHead(QStringLiteral("Anlage %1").arg(plant), QString::fromUtf8(kLiveStyle),
                          QStringLiteral("<noscript><meta http-equiv=\"refresh\" content=\"60\"></noscript>\n"));
  html += QStringLiteral("<header><h1>Photovoltaikanlage %1</h1><p>Stand: <span id=\"time\">%2</span> · Alter der Daten: "
                         "<span id=\"age\">%3</span>%4</p></header>\n<main>\n")
              .arg(Esc(plant), Esc(shownTime), Esc(DataAge(state.health)), Viewers(state.health));
  html += "<section id=\"figures\"><h2>Tageswerte</h2><div class=\"figures\">\n" + Figures(state.plant) + "</div></section>\n";
  html += "<section id=\"problems\"><h2>Probleme</h2>\n" + Problems(state) + "</section>\n";
  html += "<section><h2>Anlagendaten</h2><div class=\"pages\">\n" + Pages() + "</div></section>\n";
  html += "<section><h2><a href=\"/performance\">Auswertung</a></h2>";
  if (fleet) html += "<p><a href=\"/fleet\">Alle Anlagen</a></p>";
  html += "</section>\n";
  // The script compares strictly, so the literal must match the time in /api/state character by
  // character; a difference in form would reload the page on each poll.
  html += "</main>\n" + Script(timeLiteral) + "</body>\n</html>\n";
  // The result is UTF-8, as the charset in the head announces.
  return html.toStdString();
}
