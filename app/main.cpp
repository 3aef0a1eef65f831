// quorvan-monitor: the plant monitor's one window.
#include <QApplication>
#include <cstdio>

#include "B_START.h"
#include "MonitorOptions.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const MonitorCommandLine commandLine = ParseMonitorCommandLine(arguments);
  if (!commandLine.options) {
    std::fputs(commandLine.message.toLocal8Bit().constData(), commandLine.exitCode == 0 ? stdout : stderr);
    return commandLine.exitCode;
  }
  QApplication app(argc, argv);
  TStart window(*commandLine.options);
  window.show();
  return app.exec();
}
