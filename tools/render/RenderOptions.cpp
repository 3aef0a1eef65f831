/*
 * Turns the arguments of quorvan-render into a RenderOptions, or into a request for the help or
 * version text. ParseRenderOptions hands Parse to ParsedBy; Parse reads the options through Qt's
 * parser, has the small helpers check single values, and then checks which options may stand
 * together. A bad argument is reported by throwing std::invalid_argument with a message for the
 * user, while help and version are reported through the outcome parameter. The combination rules
 * come last because they look at fields filled earlier.
 */
#include "RenderOptions.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include <QCommandLineParser>
#include <QDate>

#include "ArchiveTarget.h"

#include "CounterControls.h"
#include "ViewTable.h"

// ParseRenderOptions decodes this text as UTF-8, so its umlauts need this source to be compiled as
// UTF-8. The ranges quoted here are enforced in ParseOverride and Parse; change both together.
const char* const kRenderUsage =
    "usage: quorvan-render [DATA...] (--view N | --all) [--page 0|24] [--ticked LIST]\n"
    "                      [--bitmaps DIR] [--out FILE.png | --out-dir DIR] [--pdf FILE.pdf]\n"
    "                      [--trace FILE.jsonl]\n"
    "DATA:  --snapshot FILE.sol     open a snapshot as the monitor's \"Öffnen\" does\n"
    "       --logger HOST[:PORT]    poll blocks 2 to 31 once from a logger (default port 5432)\n"
    "       --set B:W=V             set block B (1..31) word W (0..99) to V (0..65535); repeatable\n"
    "       --initial-scales        keep the chart scales' start-up values\n"
    "       --archive FILE|URL --date DATE [--plant NAME]\n"
    "                               the words of a past day, rebuilt from an archive\n"
    "       quorvan-render --archive FILE|URL --performance YYYY-MM[-DD] [--plant NAME]\n"
    "                      (--out-dir DIR | --pdf FILE.pdf) [--bitmaps DIR] [--trace FILE.jsonl]\n"
    "                               the four performance pages of a month (inverters of the day\n"
    "                               when given) as performance-1.png .. performance-4.png\n"
    "Views: 1 day curve, 2 monthly energy, 3 yearly energy, 4 yearly balance, 5 plant yield,\n"
    "       6 daily balance, 7 daily values, 9 minute course, 10..12 per-inverter bars.\n"
    "       --help, --version       print this text or the version and exit\n"
    "Exit status: 0 drawn, 1 drawing failed, 2 bad arguments.\n";

// Joined by the compiler, so QUORVAN_VERSION must be a string literal.
const char* const kRenderVersion = "quorvan-render " QUORVAN_VERSION;

namespace {
// Reads all of text as a decimal number from lo to hi, both included. The check of ptr against end
// refuses trailing characters such as "12x"; from_chars itself takes no leading space or plus sign
// and reports overflow through ec.
long Number(const std::string& text, const std::string& what, long lo, long hi) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < lo || value > hi)
    throw std::invalid_argument(what + " must be a number from " + std::to_string(lo) + " to " +
                                std::to_string(hi) + ", not \"" + text + "\"");
  return value;
}

WordOverride ParseOverride(const std::string& text) {
  const auto colon = text.find(':'), equals = text.find('=');
  // The order matters as well as the presence: "3=12:5" has both signs but no word between them.
  if (colon == std::string::npos || equals == std::string::npos || equals < colon)
    throw std::invalid_argument("--set expects B:W=V, not \"" + text + "\"");
  // For "3:12=500" the colon is at 1 and the equals sign at 4, which gives block "3", word "12" (2
  // characters from position 2) and value "500". A second colon would land in the word's text,
  // where Number refuses it.
  return {int(Number(text.substr(0, colon), "block", 1, 31)),
          int(Number(text.substr(colon + 1, equals - colon - 1), "word", 0, 99)),
          std::uint32_t(Number(text.substr(equals + 1), "value", 0, 65535))};
}

std::vector<int> ParseTicked(const std::string& text) {
  const std::optional<std::vector<int>> ticked = ParseTickedList(text);
  // Only a missing result is an error; an empty list is passed on as a valid choice.
  if (!ticked) throw std::invalid_argument("--ticked takes counters 1 to 48 separated by commas, or none, not \"" + text + "\"");
  return *ticked;
}

std::string ParseDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // The tail character must stay unread: a count of 4 means something followed the day. Since %d
  // skips spaces, "2024-1- 12" also has ten characters and gives a count of 3, and only the check
  // for the dash at position 7 refuses it. QDate then refuses days such as 2023-02-30.
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 ||
      text[4] != '-' || text[7] != '-' || !QDate(y, m, d).isValid())
    throw std::invalid_argument("--date expects a calendar date YYYY-MM-DD, not \"" + text + "\"");
  return text;
}

// YYYY-MM or YYYY-MM-DD of a real calendar date.
void ParsePerformance(const std::string& text, RenderOptions& o) {
  // The day starts at 1 so that a bare month can pass the same QDate check: "2024-05" is tested as
  // 2024-05-01.
  int y = 0, m = 0, d = 1;
  char tail = 0;
  const bool month = text.size() == 7 && std::sscanf(text.c_str(), "%4d-%2d%c", &y, &m, &tail) == 2;
  const bool day = text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3 &&
                   text[7] == '-';
  if ((!month && !day) || text[4] != '-' || !QDate(y, m, d).isValid())
    throw std::invalid_argument("--performance expects a month YYYY-MM or a day YYYY-MM-DD, not \"" + text + "\"");
  o.performanceYear = y;
  o.performanceMonth = m;
  // Set only for a full date, so a month given alone stays distinguishable from its first day.
  if (day) o.performanceDay = d;
}


RenderOptions Parse(const std::vector<std::string>& args, ParseOutcome& outcome) {
  QCommandLineParser parser;
  // Registers an option with the parser and returns it for later lookups. With a value name the
  // option takes a value; without one it is a plain flag.
  const auto option = [&parser](const char* name, const char* valueName = nullptr) {
    QCommandLineOption o(QString::fromLatin1(name));
    if (valueName) o.setValueName(QString::fromLatin1(valueName));
    parser.addOption(o);
    return o;
  };
  const QCommandLineOption help(QStringList{"h", "help"}), version("version");
  parser.addOption(help);
  parser.addOption(version);
  const auto snapshot = option("snapshot", "FILE.sol"), logger = option("logger", "HOST[:PORT]"),
             set = option("set", "B:W=V"), initialScales = option("initial-scales"), view = option("view", "N"),
             all = option("all"), page = option("page", "0|24"), ticked = option("ticked", "LIST"),
             bitmaps = option("bitmaps", "DIR"), out = option("out", "FILE.png"), outDir = option("out-dir", "DIR"),
             trace = option("trace", "FILE.jsonl"), archive = option("archive", "FILE|URL"),
             date = option("date", "DATE"), plant = option("plant", "NAME"), pdf = option("pdf", "FILE.pdf"),
             performance = option("performance", "YYYY-MM");
  // Qt's parser takes the first entry as the program's name and skips it; args comes without one,
  // so without this entry the first real argument would be lost.
  QStringList list{QStringLiteral("quorvan-render")};
  for (const std::string& a : args) list << QString::fromLocal8Bit(a);
  // Unlike process(), parse() returns false on an error instead of ending the program, so the
  // error can be thrown like the others here.
  if (!parser.parse(list)) throw std::invalid_argument(parser.errorText().toStdString());

  RenderOptions o;
  // Comes before the other checks, so --help works without a view or an output. When both are
  // given, help wins.
  if (parser.isSet(help) || parser.isSet(version)) {
    outcome = parser.isSet(help) ? ParseOutcome::Help : ParseOutcome::Version;
    return o;
  }
  if (!parser.positionalArguments().isEmpty())
    throw std::invalid_argument("unexpected argument \"" + parser.positionalArguments().front().toStdString() + "\"");
  // The last value of an option given more than once counts.
  const auto last = [&parser](const QCommandLineOption& o) -> std::optional<std::string> {
    if (!parser.isSet(o)) return std::nullopt;
    return parser.values(o).constLast().toLocal8Bit().toStdString();
  };
  o.snapshot = last(snapshot);
  if (const auto text = last(logger)) {
    std::string host;
    SplitHostPort(*text, host, o.loggerPort);
    o.loggerHost = host;
  }
  // Here every value counts, not just the last, and the overrides keep the order in which they
  // were given.
  for (const QString& text : parser.values(set)) o.overrides.push_back(ParseOverride(text.toStdString()));
  o.initialScales = parser.isSet(initialScales);
  for (const QString& text : parser.values(view)) {
    const int id = int(Number(text.toStdString(), "--view", 1, 12));
    // The range check alone is not enough, as not every number from 1 to 12 has a view.
    if (!FindView(id)) throw std::invalid_argument("there is no view " + std::to_string(id) + " (8 is the settings panel)");
    o.views.push_back(id);
  }
  o.all = parser.isSet(all);
  if (const auto text = last(page)) {
    o.page = int(Number(*text, "--page", 0, 24));
    if (o.page != 0 && o.page != 24) throw std::invalid_argument("--page must be 0 or 24");
  }
  if (const auto text = last(ticked)) o.ticked = ParseTicked(*text);
  o.bitmaps = last(bitmaps);
  o.out = last(out);
  o.outDir = last(outDir);
  o.trace = last(trace);
  o.pdf = last(pdf);
  ArchiveTarget target;
  // Errors come back as text here; an empty string means the target was read.
  if (const QString error = ReadArchiveTarget(parser, {archive, nullptr, plant}, target); !error.isEmpty())
    throw std::invalid_argument(error.toStdString());
  if (target.archive) o.archive = target.archive->toLocal8Bit().toStdString();
  o.plant = target.plant.toStdString();
  if (const auto text = last(date)) o.date = ParseDate(*text);
  // Has to come before the rules for views: this mode uses an archive without --date and draws no
  // view, and both would be refused below.
  if (const auto text = last(performance)) {
    ParsePerformance(*text, o);
    if (!o.archive) throw std::invalid_argument("--performance needs --archive FILE|URL");
    if (o.date || o.snapshot || o.loggerHost || !o.overrides.empty() || o.all || !o.views.empty() || o.out)
      throw std::invalid_argument("--performance draws the performance pages alone: no other data, --view, --all or --out");
    if (!o.outDir && !o.pdf) throw std::invalid_argument("--performance needs --out-dir DIR or --pdf FILE.pdf");
    return o;
  }
  if (o.archive.has_value() != o.date.has_value())
    throw std::invalid_argument("--archive and --date go together");
  // Equal sides mean both or neither: --all with a view gives true == true, no --all and no view
  // gives false == false. Exactly one of the two passes.
  if (o.all == !o.views.empty()) throw std::invalid_argument("give either --view N or --all");
  if (o.views.size() > 1) throw std::invalid_argument("--view may be given once");
  if (o.all) {
    if (!o.outDir && !o.pdf) throw std::invalid_argument("--all needs --out-dir DIR");
    if (o.out) throw std::invalid_argument("--all writes into --out-dir, not --out");
    // Filled only after the checks on --view, which would otherwise take these entries for views
    // the user gave.
    for (const ViewEntry& v : AllViews()) o.views.push_back(v.viewId);
  } else if (!o.out && !o.outDir && !o.pdf) {
    throw std::invalid_argument("--view needs --out FILE.png or --out-dir DIR");
  } else if (o.out && o.outDir) {
    // A single view's PNG has one destination. --pdf is not part of this rule and may go with
    // either, or stand alone.
    throw std::invalid_argument("give --out or --out-dir, not both");
  }
  return o;
}
}  // namespace

ParsedOptions<RenderOptions> ParseRenderOptions(const std::vector<std::string>& args) {
  return ParsedBy<RenderOptions>([&](ParseOutcome& outcome) { return Parse(args, outcome); },
                                 QString::fromUtf8(kRenderUsage), QString::fromUtf8(kRenderVersion));
}
