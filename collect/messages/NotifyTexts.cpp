/*
 * Builds the owner's messages from plain figures, without input or output of its own.
 * ProblemMessage writes the problem's sentence as subject and first line, then the times and
 * figures the event holds; DailyReportMessage lays out the day's figures and marks a missing one
 * with "---". The small helpers before them give times, energies and ages one form.
 */
#include "NotifyTexts.h"

#include <algorithm>
#include <cstdio>

#include "Payloads.h"

namespace {
// "2026-06-01T14:32" as people read it: "2026-06-01 14:32".
std::string Readable(const std::string& time) {
  std::string t = time;
  if (t.size() > 10 && t[10] == 'T') t[10] = ' ';
  return t;
}

std::string Kwh(double kwh) { return JsonKwhText(kwh) + " kWh"; }

// Known gives an empty text; the report asks for a reason only when the value is another one.
std::string LostUnknownText(LostUnknown why) {
  switch (why) {
    case LostUnknown::Known: break;
    case LostUnknown::NoArchive: return "ohne Archiv";
    case LostUnknown::NotRead: return "die Vortage sind noch nicht aus dem Archiv gelesen";
    case LostUnknown::TooFewDays: return "zu wenige vollständige Tage mit normalem Ertrag in den letzten 90 (mindestens 7)";
  }
  return {};
}

// The figures of the sequence a message tells of; old ones say when they are from.
std::string TodaySoFar(const ProblemEvent& e) {
  // The caller must have checked that the figures are there, as ProblemMessage does.
  const PlantValues& v = *e.figures;
  const std::string day = Kwh(v.todayKwh) + ", höchste Leistung " + std::to_string(v.maxPowerW) + " W, Leistung ";
  if (!e.figuresAgeMinutes && !e.figuresStale) return "Heute bisher: " + day + "jetzt " + std::to_string(v.powerW) + " W\n";
  // Position 11 is where the time of day begins: "2026-06-01T14:32" gives "Stand 14:32". A text of
  // 11 characters or fewer is kept whole, which also keeps substr within its range. An age of 5
  // then adds ", vor 5 Minuten".
  std::string stand = v.time ? "Stand " + Readable(*v.time).substr(v.time->size() > 11 ? 11 : 0) : std::string("Stand");
  if (e.figuresAgeMinutes)
    stand += ", vor " + std::to_string(*e.figuresAgeMinutes) + (*e.figuresAgeMinutes == 1 ? " Minute" : " Minuten");
  return "Heute bisher (" + stand + "): " + day + std::to_string(v.powerW) + " W\n";
}
}  // namespace

OwnerMessage ProblemMessage(const std::string& plant, const ProblemEvent& e) {
  OwnerMessage m;
  const std::string text = ProblemText(e.id, e.problem, e.silence);
  m.subject = "Anlage " + plant + ": " + text;
  // Only a raised problem is urgent; its all-clear goes out with normal priority.
  m.urgent = e.problem;
  m.tags = e.problem ? "warning" : "white_check_mark";
  m.body = text + ".\n\n";
  m.body += "Anlage: " + plant + "\n";
  m.body += "Zeit des Datenloggers: " + (e.loggerTime ? Readable(*e.loggerTime) : std::string("unbekannt")) + "\n";
  // Without a time for the change the whole line is left out, whereas an unknown logger time is
  // written as "unbekannt".
  if (e.since) {
    m.body += (e.problem ? "Seit: " : "Behoben seit: ") + Readable(*e.since);
    // A silent logger's problem dates from its last good sequence.
    if (e.problem && e.id.kind == ProblemId::Kind::Logger) m.body += " (letzte vollständige Antwort)";
    m.body += "\n";
  }
  if (e.figures) m.body += TodaySoFar(e);
  return m;
}

OwnerMessage DailyReportMessage(const std::string& plant, const DailyReport& r) {
  OwnerMessage m;
  m.subject = "Tagesbericht " + plant + " " + r.date;
  m.tags = "bar_chart";
  // Makes Rows leave out the push row.
  m.mailOnly = true;
  const PlantValues& v = r.figures;
  char line[160];
  m.body = "Tagesbericht der Anlage " + plant + " für " + r.date + " (Stand " +
           (v.time ? Readable(*v.time) : std::string("unbekannt")) + ")\n\n";
  m.body += "Energie: " + Kwh(v.todayKwh) + "\n";
  // The check for more than zero also keeps the division valid: 42 kWh from 10 kWp gives 4.200, a
  // missing or zero rating "---".
  if (r.ratedKwp && *r.ratedKwp > 0) {
    std::snprintf(line, sizeof line, "Spezifischer Ertrag: %.3f kWh/kWp\n", v.todayKwh / *r.ratedKwp);
    m.body += line;
  } else {
    m.body += "Spezifischer Ertrag: ---\n";
  }
  if (r.performanceRatio) {
    // The ratio is held as a fraction: 0.823 is written as "82.3 %".
    std::snprintf(line, sizeof line, "Performance Ratio: %.1f %%\n", *r.performanceRatio * 100);
    m.body += line;
  } else {
    m.body += "Performance Ratio: ---\n";
  }
  m.body += "Höchste Leistung: " + std::to_string(v.maxPowerW) + " W\n";
  // Without inverters the whole section goes, including the reason for unknown losses.
  if (!r.inverters.empty()) {
    m.body += "\nWechselrichter (Energie, verlorene Energie):\n";
    for (const ReportInverter& i : r.inverters)
      m.body += "  " + std::to_string(i.inverter) + ": " + Kwh(i.todayKwh) + ", verloren " +
                (i.lostKwh ? Kwh(*i.lostKwh) : std::string("---")) + "\n";
    if (r.lostUnknown != LostUnknown::Known)
      m.body += "Verlorene Energie nicht bestimmbar: " + LostUnknownText(r.lostUnknown) + "\n";
    // The normal shares are whole days': an east or west array's share of the
    // day so far differs from it until the plant has stopped.
    const bool anyLost = std::any_of(r.inverters.begin(), r.inverters.end(),
                                     [](const ReportInverter& i) { return i.lostKwh.has_value(); });
    // Shown only if at least one loss is known and the plant still delivers; at 0 W the figures
    // stand without this note.
    if (anyLost && v.powerW > 0)
      m.body += "Die verlorene Energie ist vorläufig, solange die Anlage liefert: die Anteile der Wechselrichter "
                "ändern sich im Lauf des Tages.\n";
  }
  m.body += "\nOffene Probleme:";
  if (r.openProblems.empty()) m.body += " keine\n";
  else {
    m.body += "\n";
    for (const std::string& p : r.openProblems) m.body += "  " + p + "\n";
  }
  // The text speaks of a picture, but attachmentName and attachment are still empty when this
  // function returns; they have to be filled before sending.
  m.body += "\nDie Tageskurve hängt als Bild an.\n";
  return m;
}

OwnerMessage TestMessage(const std::string& plant) {
  OwnerMessage m;
  m.subject = "Anlage " + plant + ": Testnachricht";
  m.body = "Diese Nachricht prüft den Weg der Meldungen der Anlage " + plant + ". Sie kam an: alles in Ordnung.\n";
  m.tags = "test_tube";
  return m;
}
