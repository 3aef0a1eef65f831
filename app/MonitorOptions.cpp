#include "MonitorOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QUrl>

#include "ArchiveStore.h"
#include "PlantName.h"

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

namespace {
MonitorCommandLine Exit(int code, const QString& message) { return {std::nullopt, code, message}; }

MonitorCommandLine BadArguments(const QString& reason) {
  return Exit(2, QStringLiteral("quorvan-monitor: ") + reason + QLatin1Char('\n') + QString::fromUtf8(kMonitorUsage));
}

bool IsPostgresUrl(const QString& target) {
  return target.startsWith(QLatin1String("postgresql://")) || target.startsWith(QLatin1String("postgres://"));
}
}  // namespace

MonitorCommandLine ParseMonitorCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption archive(QStringLiteral("archive"), QString(), QStringLiteral("FILE|URL"));
  const QCommandLineOption noArchive(QStringLiteral("no-archive"));
  const QCommandLineOption plant(QStringLiteral("plant"), QString(), QStringLiteral("NAME"));
  const QCommandLineOption help(QStringLiteral("help"));
  const QCommandLineOption version(QStringLiteral("version"));
  parser.addOptions({archive, noArchive, plant, help, version});

  if (!parser.parse(arguments)) return BadArguments(parser.errorText());
  if (!parser.positionalArguments().isEmpty())
    return BadArguments(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
  for (const QCommandLineOption* once : {&archive, &plant})
    if (parser.values(*once).size() > 1)
      return BadArguments(QStringLiteral("--%1 given more than once").arg(once->names().first()));
  if (parser.isSet(help)) return Exit(0, QString::fromUtf8(kMonitorUsage));
  if (parser.isSet(version)) return Exit(0, QStringLiteral("quorvan-monitor " QUORVAN_VERSION "\n"));
  if (parser.isSet(archive) && parser.isSet(noArchive))
    return BadArguments(QStringLiteral("--archive and --no-archive exclude each other"));

  MonitorOptions options;
  if (parser.isSet(plant)) {
    options.plant = parser.value(plant);
    if (!ValidPlantName(options.plant))
      return BadArguments(QStringLiteral("invalid plant name \"%1\": use 1 to 32 letters, digits, '_' or '-'")
                              .arg(options.plant));
  }
  if (!parser.isSet(noArchive)) {
    const QString target = parser.isSet(archive) ? parser.value(archive) : QString::fromUtf8(kDefaultArchiveFile);
    if (target.isEmpty()) return BadArguments(QStringLiteral("--archive needs a file or URL"));
    if (IsPostgresUrl(target)) {
      // The password comes from the environment or the password file, never from the command line.
      if (!QUrl(target).password().isEmpty())
        return BadArguments(QStringLiteral("no password in the archive URL: libpq reads it from PGPASSWORD or ~/.pgpass"));
      options.archive = target;
    } else if (target.contains(QLatin1String("://"))) {
      return BadArguments(QStringLiteral("unknown archive URL \"%1\": use postgresql://[USER@]HOST[:PORT]/DBNAME").arg(target));
    } else {
      options.archive = QDir::current().absoluteFilePath(target);
    }
  }
  return {options, 0, QString()};
}
