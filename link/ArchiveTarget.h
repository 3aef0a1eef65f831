#pragma once
// The archive a program keeps or reads and the plant's name in it, as its
// command line gives them: --archive FILE|URL (an SQLite file, or
// postgresql://[USER@]HOST[:PORT]/DBNAME) and --plant NAME. One set of
// checks and texts for every program.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <optional>

inline constexpr const char* kDefaultArchiveFile = "quorvan-archive.sqlite";
inline constexpr const char* kDefaultPlant = "plant";

// What a password in the URL leads to. The readers of an archive report a
// target they cannot open with their "cannot open" status, which the
// connection gives for such a URL; the others refuse it as a bad argument.
enum class UrlPassword { Refused, LeftToConnection };

// A PostgreSQL archive (postgresql:// or postgres://); anything else names an SQLite file.
bool IsPostgresUrl(const QString& target);
// A PostgreSQL URL that can name an archive: postgresql://[USER@]HOST[:PORT]/DBNAME,

// host, an optional port up to 65535 and one database name, nothing else.
bool PostgresUrlWellFormed(const QString& target);

struct ArchiveTarget {
  std::optional<QString> archive;  // as given; none: not given
  bool noArchive = false;          // --no-archive, where the program takes it
  QString plant = QString::fromLatin1(kDefaultPlant);
};

// The options of a parser that name the target. `noArchive` is null where
// the program has no --no-archive.
struct ArchiveTargetOptions {
  const QCommandLineOption& archive;
  const QCommandLineOption* noArchive;
  const QCommandLineOption& plant;
  UrlPassword password = UrlPassword::Refused;
};

// Reads and checks them: each at most once, not both --archive and
// --no-archive, the target's form (a URL with a host, a port up to 65535 and
// a database; a file that is a regular file or can be one in an existing
// folder, never a folder or a device) and the plant name. Empty when good, else
// the reason.
QString ReadArchiveTarget(const QCommandLineParser& parser, const ArchiveTargetOptions& options,
                          ArchiveTarget& target);
