// quorvan-monitor: the plant monitor's one window.
#include <QApplication>

#include "RuntimeFolder.h"
#include "B_START.h"
#include "DriverMessages.h"
#include "MonitorOptions.h"

int main(int argc, char** argv) {
  EnsureRuntimeFolder();
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // Comes before QApplication, so a command line that ends here needs no display.
  const ParsedOptions<MonitorOptions> commandLine = ParseMonitorCommandLine(arguments);
  if (commandLine.outcome != ParseOutcome::Run)
    return PrintCommandLineEnd(EndOfCommandLine("quorvan-monitor", commandLine, kMonitorUsage));
  QApplication app(argc, argv);
  QuietArchiveDriverMessages();
  // Comes before the window, so texts fetched while it is built are already German; a failure
  // leaves the dialogs in English and stops nothing.
  InstallGermanTranslations(app);
  TStart window(commandLine.options);
  window.show();
  return app.exec();
}
