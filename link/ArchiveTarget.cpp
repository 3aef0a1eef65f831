#include "ArchiveTarget.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "PlantName.h"

namespace {
constexpr const char* kUrlForm = "use postgresql://[USER@]HOST[:PORT]/DBNAME";

// Empty when an SQLite archive can be kept or read at `path`, else why not:
// an existing regular file, or a new file in an existing folder.
QString FileTargetError(const QString& path) {
  const QFileInfo file(path);
  if (file.exists()) {
    if (file.isDir()) return QStringLiteral("the archive \"%1\" is a folder, not a file").arg(path);
    if (!file.isFile()) return QStringLiteral("the archive \"%1\" is no regular file").arg(path);
    return {};
  }
  if (!QFileInfo(file.absolutePath()).isDir())
    return QStringLiteral("the folder of the archive \"%1\" does not exist").arg(path);
  return {};
}

QString OptionName(const QCommandLineOption& option) { return QStringLiteral("--") + option.names().first(); }

// Empty when `target` can name an archive, else the reason, naming the
// option as `option` ("--archive").
QString ArchiveTargetError(const QString& target, const QString& option, UrlPassword password) {
  if (target.isEmpty()) return option + QStringLiteral(" needs a file or URL");
  if (IsPostgresUrl(target)) {
    // A password on the command line is seen by every user of the machine.
    if (password == UrlPassword::Refused && !QUrl(target).password().isEmpty())
      return QStringLiteral("no password in the archive URL: libpq reads it from PGPASSWORD or ~/.pgpass");
    if (!PostgresUrlWellFormed(target))
      return QStringLiteral("impossible archive URL \"%1\": %2").arg(target, QLatin1String(kUrlForm));
    return {};
  }
  if (target.contains(QLatin1String("://")))
    return QStringLiteral("unknown archive URL \"%1\": %2").arg(target, QLatin1String(kUrlForm));
  return FileTargetError(target);
}

// Empty for a good plant name, else the reason.
QString PlantNameError(const QString& name) {
  if (ValidPlantName(name)) return {};
  return QStringLiteral("invalid plant name \"%1\": use 1 to 32 letters, digits, '_' or '-'").arg(name);
}
}  // namespace

bool IsPostgresUrl(const QString& target) {
  return target.startsWith(QLatin1String("postgresql://")) || target.startsWith(QLatin1String("postgres://"));
}

bool PostgresUrlWellFormed(const QString& target) {
  // StrictMode refuses a port beyond 65535 as well as stray characters.
  const QUrl u(target, QUrl::StrictMode);
  return IsPostgresUrl(target) && u.isValid() && !u.host().isEmpty() && u.path().size() >= 2 &&
         !u.path().mid(1).contains(QLatin1Char('/')) && !u.hasQuery() && !u.hasFragment();
}

QString ReadArchiveTarget(const QCommandLineParser& parser, const ArchiveTargetOptions& options,
                          ArchiveTarget& target) {
  for (const QCommandLineOption* once : {&options.archive, &options.plant})
    if (parser.values(*once).size() > 1) return OptionName(*once) + QStringLiteral(" given more than once");
  if (options.noArchive) {
    target.noArchive = parser.isSet(*options.noArchive);
    if (target.noArchive && parser.isSet(options.archive))
      return OptionName(options.archive) + QStringLiteral(" and ") + OptionName(*options.noArchive) +
             QStringLiteral(" exclude each other");
  }
  if (parser.isSet(options.plant)) {
    target.plant = parser.value(options.plant);
    if (const QString error = PlantNameError(target.plant); !error.isEmpty()) return error;
  }
  if (parser.isSet(options.archive)) {
    target.archive = parser.value(options.archive);
    if (const QString error = ArchiveTargetError(*target.archive, OptionName(options.archive), options.password);
        !error.isEmpty())
      return error;
  }
  return {};
}
