#pragma once
// Command line of quorvan-archive: which archive and plant, which record to
// export (or the summary), where the CSV goes.

#include <QString>
#include <QStringList>
#include <optional>

#include "ArchiveStore.h"

struct ArchiveOptions {
  enum class Action { Export, Info, Help, Version };
  Action action = Action::Export;
  QString archive = QString::fromLatin1(kDefaultArchiveFile);
  QString plant = QString::fromLatin1(kDefaultPlant);
  std::optional<QString> out;
  CsvQuery query;
};

// Parses the arguments (program name first). Throws std::invalid_argument
// with a one-line reason.
ArchiveOptions ParseArchiveOptions(const QStringList& arguments);

extern const char* const kArchiveUsage;
