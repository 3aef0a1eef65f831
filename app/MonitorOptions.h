#pragma once
// The monitor's command line:
//   quorvan-monitor [--archive FILE|URL | --no-archive] [--plant NAME] [--resume-after SECONDS]
//                   [--help] [--version]
// Read before any window exists, so a bad argument never shows one.

#include <QString>
#include <QStringList>

#include "CommandLine.h"

struct MonitorOptions {
  QString archive;                 // SQLite file (absolute) or postgresql:// URL; empty: no archive
  QString plant = QStringLiteral("plant");
  int resumeAfterS = 0;            // after a connection error, try again every so many seconds; 0: wait for "Weiter"
};

inline constexpr int kLongestResumeS = 86400;

// arguments[0] is the program. A file given as archive, and the default file
// quorvan-archive.sqlite, are taken relative to the current folder.
ParsedOptions<MonitorOptions> ParseMonitorCommandLine(const QStringList& arguments);

extern const char* const kMonitorUsage;
