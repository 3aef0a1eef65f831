/*
 * Turns the simulator's arguments into checked settings, and those into a plant configuration and
 * a one-line description. ParseSimOptions wraps Parse, which first lets Qt split the arguments,
 * then checks each value by itself, and last checks the rules between options, once all values are
 * known. SimPlantConfig expects options that passed these checks and adds the faulted counters and
 * the day from which the modules age. DescribeSimOptions only reads the options.
 */
#include "SimOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <QCommandLineParser>

#include "HostPort.h"
#include "ArchiveTarget.h"

// The limits quoted here, such as 300 kWp and 75 per counter, are written again as numbers in
// Parse; a change to one needs the same change in the other.
const char* const kSimUsage =
    "usage: quorvan-sim [--listen HOST[:PORT]] [--counters N] [--rated-kwp X] [--sensor 0|1]\n"
    "                   [--clock \"YYYY-MM-DD HH:MM\"] [--speed F] [--seed N] [--snapshot FILE.sol]\n"
    "                   [--drop P] [--corrupt P] [--truncate P] [--wrong-block P] [--delay MS] [--silent]\n"
    "                   [--inverter-fault K]... [--degradation PCT] [--since DATE] [--site LAT,LON]\n"
    "                   [--orientation TILT,AZIMUTH] [--duration S] [--verbose]\n"
    "                   [--help] [--version]\n"
    "       quorvan-sim --fill-archive FILE|URL --from DATE --to DATE [--plant NAME] [--list-clear]\n"
    "                   [plant options]\n"
    "  --listen HOST[:PORT]  address to answer on (default 127.0.0.1:5432)\n"
    "  --counters N          inverters, 1..48 (default 12)\n"
    "  --rated-kwp X         rated plant power in kWp, up to 300 and 75 per counter (default 10)\n"
    "  --sensor 0|1          irradiation and module-temperature sensor (default 1)\n"
    "  --clock TIME          logger clock start (default: the host's clock)\n"
    "  --speed F             logger seconds per real second, 0 stops the clock (default 1)\n"
    "  --seed N              seed of weather, counters and faults (default 1)\n"
    "  --snapshot FILE.sol   serve blocks 2..21 from a snapshot file\n"
    "  --drop P, --corrupt P, --truncate P, --wrong-block P\n"
    "                        probability of no answer, a bad checksum, half a reply, the\n"
    "                        next block instead; together at most 1\n"
    "  --delay MS            send every reply this much later\n"
    "  --silent              never answer\n"
    "  --inverter-fault K    counter K (1..N) produces nothing; may be repeated\n"
    "  --degradation PCT     the modules lose PCT % of their output a year since the recording start\n"
    "  --since DATE          the modules age from DATE (YYYY-MM-DD) instead; give a fill and a live\n"
    "                        logger of one plant the same DATE\n"
    "  --site LAT,LON        the clear sky over this site (degrees, east positive) drives irradiation\n"
    "                        and power; the logger keeps UTC + round(LON / 15) hours all year\n"
    "  --orientation TILT,AZIMUTH\n"
    "                        the modules' plane, azimuth from north (default with --site: 30,180;\n"
    "                        either option alone takes the other's default, the site 48.1,11.6)\n"
    "  --fill-archive FILE|URL\n"
    "                        write the days --from DATE to --to DATE (YYYY-MM-DD) into an archive as a\n"
    "                        service polling through them would have left them, and exit\n"
    "  --plant NAME          the plant's name in the archive (default plant)\n"
    "  --list-clear          after filling, print the days made cloudless, one YYYY-MM-DD a line\n"
    "  --duration S          stop after S seconds\n"
    "  --verbose             print a line for every request\n"
    "  --help, --version     print this text or the version and exit\n";

// QUORVAN_VERSION has to be a string literal, since the two are joined at compile time.
const char* const kSimVersion = "quorvan-sim " QUORVAN_VERSION;

namespace {
// Accepts only a whole decimal number within low..high, both included. "12x" fails because ptr
// stops before the end, and an empty text, a leading plus or space, or an overflow fails in
// from_chars. A number outside the range is still stored in value, so callers must go by the
// result.
bool ParseInteger(const std::string& text, long long low, long long high, long long& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && ptr == end && value >= low && value <= high;
}

// The empty text is refused first because strtod would convert nothing and leave end at the start,
// which is also the end, so it would pass as 0. strtod also reads "inf" and "nan"; isfinite keeps
// those out. As in ParseInteger, value may be overwritten even when the result is false.
bool ParseReal(const std::string& text, double low, double high, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value) && value >= low && value <= high;
}

// SplitHostPort reports a malformed address by throwing; turning that into false gives --listen
// the same "bad value" message as the other options.
bool ParseListen(const std::string& text, SimOptions& options) {
  try {
    SplitHostPort(text, options.host, options.port);
  } catch (const std::invalid_argument&) {
    return false;
  }
  return true;
}

// Returns nullopt with error set when anything is refused. outcome is written only for --help and
// --version; in the other cases it keeps what the caller put there.
std::optional<SimOptions> Parse(const std::vector<std::string>& args, ParseOutcome& outcome, std::string& error) {
  QCommandLineParser parser;
  const QCommandLineOption help(QStringList{"h", "help"}), version("version"), silent("silent"), verbose("verbose");
  const QCommandLineOption fillArchive("fill-archive", {}, "FILE|URL"), plant("plant", {}, "NAME");
  const QCommandLineOption listClear("list-clear");
  for (const QCommandLineOption& o : {help, version, silent, verbose, fillArchive, plant, listClear}) parser.addOption(o);
  // This table both registers the options and drives the loop that reads them. A name added here
  // also needs a branch in that loop, or its value is taken for --duration by the final else.
  static const char* const kValued[] = {"listen", "counters", "rated-kwp", "sensor", "clock", "speed",
                                        "seed", "snapshot", "drop", "corrupt", "truncate", "wrong-block",
                                        "delay", "duration", "inverter-fault", "degradation", "from", "to",
                                        "site", "orientation", "since"};
  for (const char* name : kValued) parser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, "VALUE"));
  // Qt takes the first entry as the program name and skips it, so without this one the first real
  // argument would be lost.
  QStringList list{QStringLiteral("quorvan-sim")};
  for (const std::string& a : args) list << QString::fromLocal8Bit(a);
  // parse, unlike process, does not end the program on an unknown option or a missing value, so
  // the error can be handed back to the caller.
  if (!parser.parse(list)) {
    error = parser.errorText().toStdString();
    return std::nullopt;
  }

  SimOptions options;
  // Returns before any value is looked at, so "--help --counters 0" still gives the help; an
  // unknown option has already failed above. With both flags set, help wins.
  if (parser.isSet(help) || parser.isSet(version)) {
    outcome = parser.isSet(help) ? ParseOutcome::Help : ParseOutcome::Version;
    return options;
  }
  if (!parser.positionalArguments().isEmpty()) {
    error = "unexpected argument " + parser.positionalArguments().front().toStdString();
    return std::nullopt;
  }
  ArchiveTarget target;
  // A non-empty text from ReadArchiveTarget is the error message itself.
  if (const QString e = ReadArchiveTarget(parser, {fillArchive, nullptr, plant}, target); !e.isEmpty()) {
    error = e.toStdString();
    return std::nullopt;
  }
  // Without an archive fillArchive is left as it was; further down, a non-empty fillArchive is
  // what marks a fill run.
  if (target.archive) options.fillArchive = target.archive->toLocal8Bit().toStdString();
  options.plantName = target.plant.toStdString();
  options.faults.silent = parser.isSet(silent);
  options.verbose = parser.isSet(verbose);
  // Every value in the order of the names; of an option given more than once,
  // each value is checked and the last counts (--inverter-fault adds each).
  for (const char* option : kValued) {
    const std::string name = std::string("--") + option;
    for (const QString& text : parser.values(QString::fromLatin1(option))) {
      const std::string value = text.toLocal8Bit().toStdString();
      long long integer = 0;
      double real = 0;
      // Most branches store the value before ok is tested. A bad one does not get out, because the
      // parse then ends with nullopt and the local options are dropped. Since the loop follows the
      // table, "--speed x --counters 0" reports --counters first.
      bool ok = true;
      if (name == "--listen") {
        ok = ParseListen(value, options);
      } else if (name == "--counters") {
        ok = ParseInteger(value, 1, kMaxCounters, integer);
        options.plant.counters = int(integer);
      } else if (name == "--rated-kwp") {
        ok = ParseReal(value, 0.1, 300.0, options.plant.ratedKwp);
      } else if (name == "--sensor") {
        ok = value == "0" || value == "1";
        options.plant.sensor = value == "1";
      } else if (name == "--clock") {
        options.clock = ParseLoggerTime(value);
        ok = options.clock && options.clock->year >= 2000 && options.clock->year <= 2099;
      } else if (name == "--speed") {
        ok = ParseReal(value, 0.0, 1e6, options.speed);
      } else if (name == "--seed") {
        const char* end = value.data() + value.size();
        // Read straight into the seed's own type, so the whole range of that type is allowed and
        // there are no further limits.
        const auto [ptr, ec] = std::from_chars(value.data(), end, options.plant.seed);
        ok = ec == std::errc{} && ptr == end;
      } else if (name == "--snapshot") {
        options.snapshot = value;
        ok = !value.empty();
      } else if (name == "--drop") {
        ok = ParseReal(value, 0.0, 1.0, options.faults.drop);
      } else if (name == "--corrupt") {
        ok = ParseReal(value, 0.0, 1.0, options.faults.corrupt);
      } else if (name == "--truncate") {
        ok = ParseReal(value, 0.0, 1.0, options.faults.truncate);
      } else if (name == "--wrong-block") {
        ok = ParseReal(value, 0.0, 1.0, options.faults.wrongBlock);
      } else if (name == "--delay") {
        ok = ParseInteger(value, 0, 60000, integer);
        options.faults.delayMs = int(integer);
      } else if (name == "--inverter-fault") {
        ok = ParseInteger(value, 1, kMaxCounters, integer);
        // Only the general limit kMaxCounters is checked here; whether this plant has such a
        // counter is checked after the loop.
        options.inverterFaults.push_back(int(integer));
      } else if (name == "--degradation") {
        ok = ParseReal(value, 0.0, 100.0, options.plant.degradationPct);
      } else if (name == "--site" || name == "--orientation") {
        double a = 0, b = 0;
        const std::size_t comma = value.find(',');
        const bool site = name == "--site";
        // Splits at the first comma: "48.1,11.6" gives a = 48.1 and b = 11.6. A second comma stays
        // in the second part and makes ParseReal fail. Latitude runs -90..90 and longitude
        // -180..180, tilt 0..90 and azimuth 0..360. A space after the comma is accepted, as strtod
        // skips it, but one before it is not.
        ok = comma != std::string::npos && ParseReal(value.substr(0, comma), site ? -90.0 : 0.0, 90.0, a) &&
             ParseReal(value.substr(comma + 1), site ? -180.0 : 0.0, site ? 180.0 : 360.0, b);
        // Whichever of the two options is read first creates the sky with its defaults. The other
        // must not create it anew, or it would wipe out the half already set.
        if (!options.plant.sky) options.plant.sky = SimSky{};
        if (site) {
          options.plant.sky->site.latitudeDeg = a;
          options.plant.sky->site.longitudeDeg = b;
        } else {
          options.plant.sky->site.plane = {a, b};
        }
      } else if (name == "--from" || name == "--to" || name == "--since") {
        // Adding a time of day lets ParseLoggerTime do the calendar check, so 2023-02-29 is
        // refused.
        const auto date = ParseLoggerTime(value + " 00:00");
        ok = value.size() == 10 && date && date->year >= 2000 && date->year <= 2099;
        (name == "--from" ? options.fillFrom : name == "--to" ? options.fillTo : options.since) = date;
      } else {
        ok = ParseReal(value, 0.001, 1e9, real);
        options.durationS = real;
      }
      if (!ok) {
        error = "bad value for " + name + ": \"" + value + "\"";
        return std::nullopt;
      }
    }
  }
  const bool fill = !options.fillArchive.empty();
  options.listClear = parser.isSet(listClear);
  if (options.listClear && (!fill || !options.plant.sky)) {
    error = "--list-clear belongs to --fill-archive with --site or --orientation";
    return std::nullopt;
  }
  // The parser is asked about --plant because plantName is filled in above whether or not the
  // option was given.
  if (fill != (options.fillFrom && options.fillTo) || (!fill && parser.isSet("plant"))) {
    error = "--fill-archive needs --from and --to, and --from, --to and --plant belong to it";
    return std::nullopt;
  }
  // Both dates can be dereferenced because the check above has ensured that a fill has them. Equal
  // dates pass and fill a single day.
  if (fill && MinuteNumber(*options.fillFrom) > MinuteNumber(*options.fillTo)) {
    error = "--from lies after --to";
    return std::nullopt;
  }
  const FaultSettings& f = options.faults;
  // SimLogger makes one draw between 0 and 1 per answer for all four faults, so their sum must not
  // exceed 1. The small margin lets through decimal shares that add up to 1 on paper but come out
  // slightly higher in binary.
  if (f.drop + f.corrupt + f.truncate + f.wrongBlock > 1.0 + 1e-9) {
    error = "the fault probabilities add up to more than 1";
    return std::nullopt;
  }
  // Done after the loop so that it compares with the final counter count: "--inverter-fault 12
  // --counters 10" is refused in either order.
  for (int k : options.inverterFaults) {
    if (k > options.plant.counters) {
      error = "--inverter-fault " + std::to_string(k) + " names no counter of " +
              std::to_string(options.plant.counters);
      return std::nullopt;
    }
  }
  // The logger's 16-bit words hold a counter's day energy up to 655 kWh.
  if (options.plant.ratedKwp > 75.0 * options.plant.counters) {
    // Exactly 75 per counter still passes: 300 kWp needs at least four counters, as three carry
    // only 225.
    error = "--rated-kwp exceeds 75 kWp per counter";
    return std::nullopt;
  }
  return options;
}
}  // namespace

// On failure the outcome becomes Error whatever Parse left in it, and text carries the message;
// for help and version, text carries what is to be printed.
ParsedOptions<SimOptions> ParseSimOptions(const std::vector<std::string>& args) {
  ParsedOptions<SimOptions> result;
  std::string error;
  if (const std::optional<SimOptions> options = Parse(args, result.outcome, error)) {
    result.options = *options;
  } else {
    result.outcome = ParseOutcome::Error;
    result.text = QString::fromLocal8Bit(error);
  }
  if (result.outcome == ParseOutcome::Help) result.text = QString::fromUtf8(kSimUsage);
  if (result.outcome == ParseOutcome::Version) result.text = QString::fromUtf8(kSimVersion);
  return result;
}

// Picks the day ageing counts from. A given --since wins; otherwise it is the first of the month
// in which the plant's recording starts, as seen from the fill's first day, else the --clock time,
// else the host's time. A recording start of 2019-06-17 therefore counts from 2019-06-01. Without
// --since the result depends on that starting time, so two runs of one plant can age from
// different days.
PlantConfig SimPlantConfig(const SimOptions& options) {
  PlantConfig plant = options.plant;
  plant.inverterFaults = options.inverterFaults;
  if (options.since) {
    plant.degradationFromDay = DayNumber(options.since->year, options.since->month, options.since->day);
    return plant;
  }
  const LoggerTime start = options.fillFrom ? *options.fillFrom : options.clock ? *options.clock : HostLocalTime();
  // This temporary plant serves only to ask for the recording start; degradationFromDay is not
  // worked out yet when it is built.
  const LoggerTime recording = SimPlant(plant).RecordingStart(start);
  plant.degradationFromDay = DayNumber(recording.year, recording.month, 1);
  return plant;
}

std::string DescribeSimOptions(const SimOptions& o) {
  // One buffer serves several pieces of text, so each must be copied into a string before the next
  // snprintf overwrites it.
  char text[512];
  const std::string clock = o.clock ? "clock " + FormatLoggerTime(*o.clock) : "host clock";
  std::string data;
  // With a snapshot, its file name stands in place of the counters, rated power, sensor and seed.
  if (o.snapshot.empty()) {
    std::snprintf(text, sizeof text, "%d counters, %.1f kWp, sensor %s, seed %llu", o.plant.counters,
                  o.plant.ratedKwp, o.plant.sensor ? "on" : "off", (unsigned long long)o.plant.seed);
    data = text;
  } else {
    data = "blocks 2..21 from " + o.snapshot;
  }
  std::string faults = o.faults.silent ? "; silent" : "";
  // Adds a fault only when its probability is above 0, so the line names just the faults in use.
  auto addFault = [&faults](const char* name, double p) {
    char item[64];
    std::snprintf(item, sizeof item, "; %s %g", name, p);
    if (p > 0) faults += item;
  };
  addFault("drop", o.faults.drop);
  addFault("corrupt", o.faults.corrupt);
  addFault("truncate", o.faults.truncate);
  addFault("wrong block", o.faults.wrongBlock);
  if (o.faults.delayMs > 0) faults += "; delay " + std::to_string(o.faults.delayMs) + " ms";
  if (o.plant.sky) {
    const sky::Site& site = o.plant.sky->site;
    std::snprintf(text, sizeof text, "; clear sky at %g,%g, modules %g,%g", site.latitudeDeg, site.longitudeDeg,
                  site.plane.tiltDeg, site.plane.azimuthDeg);
    faults += text;
  }
  if (o.plant.degradationPct > 0) {
    std::snprintf(text, sizeof text, "; degradation %g %% a year", o.plant.degradationPct);
    faults += text;
    // The first ten characters are the date; the time of day, 00:00 for --since, is cut off.
    if (o.since) faults += " since " + FormatLoggerTime(*o.since).substr(0, 10);
  }
  for (std::size_t i = 0; i < o.inverterFaults.size(); ++i)
    faults += (i == 0 ? "; faulted counters " : ", ") + std::to_string(o.inverterFaults[i]);
  // A host containing a colon is an IPv6 address and gets brackets, so that "::1" with port 5432
  // reads [::1]:5432.
  const std::string host = o.host.find(':') == std::string::npos ? o.host : "[" + o.host + "]";
  // snprintf cuts the line at 511 characters, so a very long snapshot path shortens the text and
  // does not overrun the buffer.
  std::snprintf(text, sizeof text, "quorvan-sim: data logger on %s:%u (UDP), %s, %s at speed %g%s",
                host.c_str(), unsigned(o.port), data.c_str(), clock.c_str(), o.speed, faults.c_str());
  return text;
}
