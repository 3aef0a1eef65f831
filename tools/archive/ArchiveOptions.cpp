/*
 * Turns the command line of the archive tool into a checked ArchiveOptions, or into a request for
 * help or the version. ParseArchiveOptions wraps Parse, which reads the options shared by all
 * commands, then the one command word, and then follows one of two routes. Commands that name a
 * CSV record hand their options as text to ParseCsvQuery; the others are looked up in a table of
 * the options each accepts. An option the command has no use for is refused rather than ignored,
 * and refusals leave Parse as exceptions thrown by Bad.
 */
#include "ArchiveOptions.h"

#include <QCommandLineParser>
#include <QTimeZone>
#include <map>
#include <algorithm>
#include <vector>
#include <stdexcept>

#include "ArchiveTarget.h"

// Written by hand, since the parser's options carry no descriptions. A new command or option has
// to be added here as well as in Parse.
const char* const kArchiveUsage =
    "usage: quorvan-archive [--archive FILE|URL] [--plant NAME] [--out FILE.csv] COMMAND [OPTIONS]\n"
    "  info                                       plants, first and last date, rows per record, size\n"
    "  days      [--from DATE] [--to DATE]        date,energy_kwh\n"
    "  months    [--from YYYY-MM] [--to YYYY-MM]  month,energy_kwh\n"
    "  samples   --date DATE                      time,power_w,irradiation_w_m2\n"
    "  inverters --date DATE                      inverter,power_w,today_kwh,year_kwh\n"
    "  minutes   --date DATE [--inverter K]       time,inverter,power_w\n"
    "  cycles    --date DATE                      time,power_w,today_kwh,blocks\n"
    "  performance [--from DATE] [--to DATE] [--by day|month|year]\n"
    "      period,energy_kwh,irradiation_kwh_m2,rated_kwp,specific_yield_kwh_kwp,performance_ratio,\n"
    "      then by day clear,csr, by month or year csr,clear_days (with a site)\n"
    "  inverter-performance (--date DATE | --month YYYY-MM)\n"
    "      inverter,energy_kwh,expected_kwh,lost_kwh,availability\n"
    "  degradation [--inverter K]\n"
    "      pairs,first_date,last_date,rate_pct_per_year,low_pct_per_year,high_pct_per_year,method\n"
    "  fleet [--date DATE] [--sort pr|lost|problem|name] [--limit N] [--problems-only]\n"
    "      plant,last_cycle,today_kwh,performance_ratio_yesterday,performance_ratio_30d,problems\n"
    "      (every plant of the archive, by name unless sorted: pr the lowest 30-day ratio first,\n"
    "      lost the most energy short of the plant's own median ratio over 30 days first,\n"
    "      problem the most open problems first)\n"
    "  site [--set --lat DEG --lon DEG [--alt M] --tilt DEG --azimuth DEG [--timezone ZONE]\n"
    "       [--logger-dst yes|no]]                stores the plant's site, or prints it\n"
    "      latitude_deg,longitude_deg,altitude_m,tilt_deg,azimuth_deg,timezone,logger_dst\n"
    "  clear-sky --date DATE                      the clear sky of a logger day at the site\n"
    "      slot,time,zenith,azimuth,ghi,dni,dhi,poa\n"
    "  init [--from DATE]                         creates the archive's tables (the owner, once);\n"
    "      on PostgreSQL the months' partitions from DATE's month (default: last month) to a year ahead\n"
    "Azimuth in degrees from north (180 south); ZONE an IANA time zone (default the system's);\n"
    "--logger-dst no (the default): the logger keeps the zone's standard time all year.\n"
    "DATE is YYYY-MM-DD. The archive defaults to quorvan-archive.sqlite here, the plant to the\n"
    "archive's only one (of several, the error names them);\n"
    "a URL postgresql://[USER@]HOST[:PORT]/DBNAME takes its password from PGPASSWORD or ~/.pgpass.\n"
    "Exit status: 0 done, 1 archive or plant not found, 2 bad arguments.\n";

namespace {
// Being [[noreturn]], it lets the callers dereference an optional right after their check, and
// lets Parse end without a return.
[[noreturn]] void Bad(const QString& reason) { throw std::invalid_argument(reason.toStdString()); }

// Dates of the commands without a record of their own, in the words of the CSV queries.
QDate Date(const QString& text, const char* option) {
  const std::optional<QDate> d = ParseIsoDate(text.toStdString());
  if (!d) Bad(QStringLiteral("%1 expects a date YYYY-MM-DD, not \"%2\"").arg(QLatin1String(option), text));
  return *d;
}

// Accepts 47.5 but not 47,5, whatever the user's locale, and refuses empty text. Only the form is
// checked here; the values are judged together by PlantSiteProblem.
double Number(const QString& text, const char* option) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);  // C locale: a decimal point
  if (!ok) Bad(QStringLiteral("--%1 expects a number, not \"%2\"").arg(QLatin1String(option), text));
  return v;
}

QDate Month(const QString& text, const char* option) {
  const std::optional<QDate> d = ParseIsoMonth(text.toStdString());
  if (!d) Bad(QStringLiteral("%1 expects a month YYYY-MM, not \"%2\"").arg(QLatin1String(option), text));
  return *d;
}

// Sets outcome only for help and version and otherwise leaves it as the caller passed it. The
// order matters: shared options first, then the command, then what that command allows, so that
// the messages can name the command.
ArchiveOptions Parse(const QStringList& arguments, ParseOutcome& outcome) {
  QCommandLineParser parser;
  // Makes -date mean --date. By Qt's default it would be read as the short options d, a, t and e.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("help"), QStringLiteral("h")});
  const QCommandLineOption version(QStringLiteral("version"));
  // The third argument, a value name, is what makes an option take a value. Those declared without
  // one, such as --set and --problems-only, are plain switches.
  const QCommandLineOption archive(QStringLiteral("archive"), {}, QStringLiteral("FILE|URL"));
  const QCommandLineOption plant(QStringLiteral("plant"), {}, QStringLiteral("NAME"));
  const QCommandLineOption out(QStringLiteral("out"), {}, QStringLiteral("FILE"));
  const QCommandLineOption from(QStringLiteral("from"), {}, QStringLiteral("DATE"));
  const QCommandLineOption to(QStringLiteral("to"), {}, QStringLiteral("DATE"));
  const QCommandLineOption date(QStringLiteral("date"), {}, QStringLiteral("DATE"));
  const QCommandLineOption inverter(QStringLiteral("inverter"), {}, QStringLiteral("K"));
  const QCommandLineOption by(QStringLiteral("by"), {}, QStringLiteral("day|month|year"));
  const QCommandLineOption month(QStringLiteral("month"), {}, QStringLiteral("YYYY-MM"));
  const QCommandLineOption sort(QStringLiteral("sort"), {}, QStringLiteral("pr|lost|problem|name"));
  const QCommandLineOption limit(QStringLiteral("limit"), {}, QStringLiteral("N"));
  const QCommandLineOption problemsOnly(QStringLiteral("problems-only"));
  const QCommandLineOption set(QStringLiteral("set"));
  const QCommandLineOption lat(QStringLiteral("lat"), {}, QStringLiteral("DEG"));
  const QCommandLineOption lon(QStringLiteral("lon"), {}, QStringLiteral("DEG"));
  const QCommandLineOption alt(QStringLiteral("alt"), {}, QStringLiteral("M"));
  const QCommandLineOption tilt(QStringLiteral("tilt"), {}, QStringLiteral("DEG"));
  const QCommandLineOption azimuth(QStringLiteral("azimuth"), {}, QStringLiteral("DEG"));
  const QCommandLineOption timezone(QStringLiteral("timezone"), {}, QStringLiteral("ZONE"));
  const QCommandLineOption loggerDst(QStringLiteral("logger-dst"), {}, QStringLiteral("yes|no"));
  parser.addOptions({help, version, archive, plant, out, from, to, date, inverter, by, month, set, lat, lon, alt, tilt,
                     azimuth, timezone, loggerDst, sort, limit, problemsOnly});
  // The options that belong to the site command alone. --set is left out because it is what
  // permits the others.
  const std::vector<const QCommandLineOption*> siteOptions{&lat, &lon, &alt, &tilt, &azimuth, &timezone, &loggerDst};
  // parse() only reports an error; process() would print it and end the program, out of the
  // caller's hands.
  if (!parser.parse(arguments)) Bad(parser.errorText());

  ArchiveOptions o;
  // Comes before the checks below, so --help works without a command. Help wins if both are given,
  // but an unknown option has already failed above.
  if (parser.isSet(help) || parser.isSet(version)) {
    outcome = parser.isSet(help) ? ParseOutcome::Help : ParseOutcome::Version;
    return o;
  }
  // value() returns the last of several values, so without this check an earlier --date would be
  // dropped silently. --archive and --plant are not in the list; ReadArchiveTarget reads those.
  for (const QCommandLineOption* single : {&out, &from, &to, &date, &inverter, &by, &month, &lat, &lon, &alt, &tilt,
                                           &azimuth, &timezone, &loggerDst, &sort, &limit})
    if (parser.values(*single).size() > 1) Bad(QStringLiteral("--%1 given more than once").arg(single->names().first()));
  ArchiveTarget target;
  // A reader reports a URL with a password as an archive it cannot open.
  if (const QString error = ReadArchiveTarget(parser, {archive, nullptr, plant, UrlPassword::LeftToConnection}, target);
      !error.isEmpty())
    Bad(error);
  // Without an archive in the target, the default that ArchiveOptions starts with stays.
  o.archive = target.archive.value_or(o.archive);
  o.plant = target.plant;
  // Keeps apart whether the user named a plant and which plant is set.
  o.plantGiven = parser.isSet(plant);
  if (parser.isSet(out)) {
    o.out = parser.value(out);
    // --out= counts as set but has an empty value, so isSet alone would let an empty file name
    // through.
    if (o.out->isEmpty()) Bad(QStringLiteral("--out expects a file name"));
  }

  const QStringList commands = parser.positionalArguments();
  if (commands.isEmpty()) Bad(QStringLiteral("no command given"));
  // Exactly one word may stand outside the options; the message quotes the first surplus one.
  if (commands.size() > 1) Bad(QStringLiteral("unexpected argument \"%1\"").arg(commands[1]));
  const QString command = commands[0];
  // Uses the command word in its message, so it can only be defined once that word is known.
  const auto refuse = [&](const QCommandLineOption& option) {
    if (parser.isSet(option)) Bad(QStringLiteral("\"%1\" does not belong to %2").arg(option.names().first(), command));
  };
  // Done once here for both routes below. Neither of them looks at the site options again, except
  // for the site command itself.
  if (command != QLatin1String("site")) {
    refuse(set);
    for (const QCommandLineOption* option : siteOptions) refuse(*option);
  }
  // This lookup comes before the table of other commands, so a name known to both would be taken
  // as a record.
  if (const std::optional<ArchiveRecord> record = CsvRecordNamed(command.toStdString())) {
    std::map<std::string, std::string> parameters;
    // These three never enter the map below, so ParseCsvQuery could not object to them.
    for (const QCommandLineOption* option : {&sort, &limit, &problemsOnly}) refuse(*option);
    // Only options that were given become entries, under their own names: minutes --date
    // 2026-06-15 --inverter 3 yields date and inverter. Whether they suit the record is left to
    // ParseCsvQuery.
    for (const QCommandLineOption* option : {&from, &to, &date, &inverter, &by, &month})
      if (parser.isSet(*option)) parameters[option->names().first().toStdString()] = parser.value(*option).toStdString();
    std::string error;
    const std::optional<CsvQuery> query = ParseCsvQuery(*record, parameters, &error);
    if (!query) Bad(QString::fromStdString(error));
    o.query = *query;
    return o;
  }
  // The commands without a record of their own, and the options each takes.
  const struct {
    const char* name;
    ArchiveOptions::Action action;
    // Holds the addresses of the local options above, and the lookup below compares addresses, not
    // names.
    std::vector<const QCommandLineOption*> takes;
  } kOthers[] = {
      {"info", ArchiveOptions::Action::Info, {}},
      {"init", ArchiveOptions::Action::Init, {&from}},
      {"performance", ArchiveOptions::Action::Performance, {&from, &to, &by}},
      {"inverter-performance", ArchiveOptions::Action::InverterPerformance, {&date, &month}},
      {"degradation", ArchiveOptions::Action::Degradation, {&inverter}},
      {"fleet", ArchiveOptions::Action::Fleet, {&date, &sort, &limit, &problemsOnly}},
      {"site", ArchiveOptions::Action::Site, {}},
      {"clear-sky", ArchiveOptions::Action::ClearSky, {&date}},
  };
  for (const auto& c : kOthers) {
    if (command != QLatin1String(c.name)) continue;
    o.action = c.action;
    // A new option must join this list too. One that is missing here would be accepted and ignored
    // by commands that do not take it.
    for (const QCommandLineOption* option : {&from, &to, &date, &inverter, &by, &month, &sort, &limit, &problemsOnly})
      if (std::find(c.takes.begin(), c.takes.end(), option) == c.takes.end()) refuse(*option);
    if (parser.isSet(sort)) {
      const auto order = FleetSortNamed(parser.value(sort).toStdString());
      if (!order) Bad(QStringLiteral("--sort expects pr, lost, problem or name, not \"%1\"").arg(parser.value(sort)));
      o.fleet.sort = *order;
    }
    if (parser.isSet(limit)) {
      bool ok = false;
      const int n = parser.value(limit).toInt(&ok);
      // ok is false for text that is no number and for one too large for int. Excluding values
      // below 1 also keeps a negative number from becoming a huge std::size_t.
      if (!ok || n < 1) Bad(QStringLiteral("--limit expects a number from 1, not \"%1\"").arg(parser.value(limit)));
      o.fleet.limit = std::size_t(n);
    }
    // Needs no check for fleet: for any other command the loop above has refused the switch.
    o.fleet.problemsOnly = parser.isSet(problemsOnly);
    // performance leaves its three options to ParsePerformanceQuery, which checks them together,
    // and copies the result over.
    if (o.action == ArchiveOptions::Action::Performance) {
      std::map<std::string, std::string> parameters;
      for (const auto& [name, option] : {std::pair{"from", &from}, std::pair{"to", &to}, std::pair{"by", &by}})
        if (parser.isSet(*option)) parameters[name] = parser.value(*option).toStdString();
      std::string error;
      const std::optional<PerformanceQuery> q = ParsePerformanceQuery(parameters, &error);
      if (!q) Bad(QString::fromStdString(error));
      o.query.from = q->from;
      o.query.to = q->to;
      o.by = q->by;
    }
    // Limited to init because performance has already had its --from parsed above.
    if (o.action == ArchiveOptions::Action::Init && parser.isSet(from)) o.query.from = Date(parser.value(from), "from");
    // From here on a set option is known to belong to the command, so the action need not be
    // asked.
    if (parser.isSet(date)) o.query.date = Date(parser.value(date), "date");
    if (parser.isSet(month)) o.month = Month(parser.value(month), "month");
    if (parser.isSet(inverter)) {
      std::string error;
      o.query.inverter = ParseInverterNumber(parser.value(inverter).toStdString(), &error);
      if (!o.query.inverter) Bad(QString::fromStdString(error));
    }
    // fleet takes --date too but can do without it, so the need is tested for this command alone.
    if (o.action == ArchiveOptions::Action::ClearSky && !o.query.date) Bad(QStringLiteral("clear-sky needs --date DATE"));
    if (o.action == ArchiveOptions::Action::Site) {
      // Without --set the command prints the stored site. A stray --lat is then an error, so
      // nobody believes a site was stored that was not.
      if (!parser.isSet(set)) {
        for (const QCommandLineOption* option : siteOptions)
          if (parser.isSet(*option)) Bad(QStringLiteral("--%1 needs --set").arg(option->names().first()));
        return o;
      }
      // Altitude, time zone and logger-dst may be missing: the first and last keep the defaults of
      // PlantSite, the zone is taken from the system.
      for (const QCommandLineOption* needed : {&lat, &lon, &tilt, &azimuth})
        if (!parser.isSet(*needed)) Bad(QStringLiteral("site --set needs --%1").arg(needed->names().first()));
      PlantSite site;
      site.latitudeDeg = Number(parser.value(lat), "lat");
      site.longitudeDeg = Number(parser.value(lon), "lon");
      if (parser.isSet(alt)) site.altitudeM = Number(parser.value(alt), "alt");
      site.tiltDeg = Number(parser.value(tilt), "tilt");
      site.azimuthDeg = Number(parser.value(azimuth), "azimuth");
      site.timeZone = parser.isSet(timezone) ? parser.value(timezone) : QString::fromUtf8(QTimeZone::systemTimeZoneId());
      if (parser.isSet(loggerDst)) {
        const QString v = parser.value(loggerDst);
        // The comparison is exact, so Yes or true is refused.
        if (v != QLatin1String("yes") && v != QLatin1String("no"))
          Bad(QStringLiteral("--logger-dst expects yes or no, not \"%1\"").arg(v));
        site.loggerDst = v == QLatin1String("yes");
      }
      // Runs once all fields are filled. setSite is assigned only after it, so it never holds a
      // site that PlantSiteProblem objected to.
      if (const QString problem = PlantSiteProblem(site); !problem.isEmpty()) Bad(problem);
      o.setSite = site;
    }
    // The two are equal when both are given or neither is, so one comparison covers both mistakes.
    if (o.action == ArchiveOptions::Action::InverterPerformance && o.query.date.has_value() == o.month.has_value())
      Bad(QStringLiteral("inverter-performance needs either --date DATE or --month YYYY-MM"));
    return o;
  }
  // Reached only when no table entry matched, since a matching one returns or throws inside the
  // loop.
  Bad(QStringLiteral("unknown command \"%1\"").arg(command));
}
}  // namespace

// ParsedBy receives the parsing as a callable together with the usage and version texts. The
// version is joined at compile time, so QUORVAN_VERSION has to be a string literal.
ParsedOptions<ArchiveOptions> ParseArchiveOptions(const QStringList& arguments) {
  return ParsedBy<ArchiveOptions>([&](ParseOutcome& outcome) { return Parse(arguments, outcome); },
                                  QString::fromUtf8(kArchiveUsage), QStringLiteral("quorvan-archive " QUORVAN_VERSION));
}
