/*
 * Turns the argument list into either filled options or an outcome with a text to show. Qt's
 * parser checks the syntax first; after that the first check that applies ends the call, in the
 * order stray argument, help, version, archive and plant, resume interval. The rules for the
 * archive and the plant name are applied by ReadArchiveTarget.
 */
#include "MonitorOptions.h"

#include <QCommandLineParser>
#include <QDir>

#include "ArchiveTarget.h"

const char* const kMonitorUsage =
    "usage: quorvan-monitor [--archive FILE|URL | --no-archive] [--plant NAME]\n"
    "                       [--resume-after SECONDS] [--help] [--version]\n"
    "  --archive FILE|URL  archive every block sequence into this SQLite file or\n"
    "                      postgresql://[USER@]HOST[:PORT]/DBNAME\n"
    "                      (default: quorvan-archive.sqlite in the current folder)\n"
    "  --no-archive        keep no archive\n"
    "  --plant NAME        the plant's name in the archive: 1 to 32 letters, digits,\n"
    "                      '_' or '-' (default: plant)\n"
    "  --resume-after SECONDS\n"
    "                      after a connection error, try again by itself every\n"
    "                      SECONDS (1 to 86400) until the logger answers\n"
    "  --help              show this text\n"
    "  --version           show the version\n";

ParsedOptions<MonitorOptions> ParseMonitorCommandLine(const QStringList& arguments) {
  ParsedOptions<MonitorOptions> result;
  // Fills the captured result and returns a copy of it, so an early exit is a single return
  // statement.
  const auto end = [&result](ParseOutcome outcome, const QString& text) {
    result.outcome = outcome;
    result.text = text;
    return result;
  };
  QCommandLineParser parser;
  // The descriptions stay empty because --help prints kMonitorUsage, not text generated by the
  // parser; a new option has to be entered in both places.
  const QCommandLineOption archive(QStringLiteral("archive"), QString(), QStringLiteral("FILE|URL"));
  const QCommandLineOption noArchive(QStringLiteral("no-archive"));
  const QCommandLineOption plant(QStringLiteral("plant"), QString(), QStringLiteral("NAME"));
  const QCommandLineOption resumeAfter(QStringLiteral("resume-after"), QString(), QStringLiteral("SECONDS"));
  const QCommandLineOption help(QStringLiteral("help"));
  const QCommandLineOption version(QStringLiteral("version"));
  parser.addOptions({archive, noArchive, plant, resumeAfter, help, version});

  if (!parser.parse(arguments)) return end(ParseOutcome::Error, parser.errorText());
  if (!parser.positionalArguments().isEmpty())
    return end(ParseOutcome::Error,
               QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
  // Tested before the option values, so "--help --resume-after 0" still shows the usage.
  if (parser.isSet(help)) return end(ParseOutcome::Help, QString::fromUtf8(kMonitorUsage));
  if (parser.isSet(version)) return end(ParseOutcome::Version, QStringLiteral("quorvan-monitor " QUORVAN_VERSION));

  ArchiveTarget target;
  if (const QString error = ReadArchiveTarget(parser, {archive, &noArchive, plant}, target); !error.isEmpty())
    return end(ParseOutcome::Error, error);
  MonitorOptions& options = result.options;
  options.plant = target.plant;
  if (!target.noArchive) {
    const QString chosen = target.archive.value_or(QString::fromUtf8(kDefaultArchiveFile));
    // A file name is made absolute here, so a later change of the current folder does not move the
    // archive.
    options.archive = chosen.contains(QLatin1String("://")) ? chosen : QDir::current().absoluteFilePath(chosen);
  }
  if (parser.isSet(resumeAfter)) {
    const QStringList values = parser.values(resumeAfter);
    // values() holds each occurrence, whereas value() would quietly take the last one.
    if (values.size() > 1) return end(ParseOutcome::Error, QStringLiteral("--resume-after given more than once"));
    bool whole = false;
    const int seconds = values.first().toInt(&whole);
    // toInt clears whole for text such as "1.5" and for numbers too large for an int; 86400
    // passes, 86401 is refused.
    if (!whole || seconds < 1 || seconds > kLongestResumeS)
      return end(ParseOutcome::Error,
                 QStringLiteral("--resume-after: \"%1\" is no whole number of seconds from 1 to %2")
                     .arg(values.first())
                     .arg(kLongestResumeS));
    options.resumeAfterS = seconds;
  }
  return result;
}
