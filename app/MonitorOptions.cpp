#include "MonitorOptions.h"

#include <QCommandLineParser>
#include <QDir>

#include "ArchiveTarget.h"

const char* const kMonitorUsage =
    "usage: quorvan-monitor [--archive FILE|URL | --no-archive] [--plant NAME] [--help] [--version]\n"
    "  --archive FILE|URL  archive every block sequence into this SQLite file or\n"
    "                      postgresql://[USER@]HOST[:PORT]/DBNAME\n"
    "                      (default: quorvan-archive.sqlite in the current folder)\n"
    "  --no-archive        keep no archive\n"
    "  --plant NAME        the plant's name in the archive: 1 to 32 letters, digits,\n"
    "                      '_' or '-' (default: plant)\n"
    "  --help              show this text\n"
    "  --version           show the version\n";

ParsedOptions<MonitorOptions> ParseMonitorCommandLine(const QStringList& arguments) {
  ParsedOptions<MonitorOptions> result;
  const auto end = [&result](ParseOutcome outcome, const QString& text) {
    result.outcome = outcome;
    result.text = text;
    return result;
  };
  QCommandLineParser parser;
  const QCommandLineOption archive(QStringLiteral("archive"), QString(), QStringLiteral("FILE|URL"));
  const QCommandLineOption noArchive(QStringLiteral("no-archive"));
  const QCommandLineOption plant(QStringLiteral("plant"), QString(), QStringLiteral("NAME"));
  const QCommandLineOption help(QStringLiteral("help"));
  const QCommandLineOption version(QStringLiteral("version"));
  parser.addOptions({archive, noArchive, plant, help, version});

  if (!parser.parse(arguments)) return end(ParseOutcome::Error, parser.errorText());
  if (!parser.positionalArguments().isEmpty())
    return end(ParseOutcome::Error,
               QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
  if (parser.isSet(help)) return end(ParseOutcome::Help, QString::fromUtf8(kMonitorUsage));
  if (parser.isSet(version)) return end(ParseOutcome::Version, QStringLiteral("quorvan-monitor " QUORVAN_VERSION));

  ArchiveTarget target;
  if (const QString error = ReadArchiveTarget(parser, {archive, &noArchive, plant}, target); !error.isEmpty())
    return end(ParseOutcome::Error, error);
  MonitorOptions& options = result.options;
  options.plant = target.plant;
  if (!target.noArchive) {
    const QString chosen = target.archive.value_or(QString::fromUtf8(kDefaultArchiveFile));
    options.archive = chosen.contains(QLatin1String("://")) ? chosen : QDir::current().absoluteFilePath(chosen);
  }
  return result;
}
