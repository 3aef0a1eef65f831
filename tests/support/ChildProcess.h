#pragma once
// End-to-end suites run the built programs as child processes.

#include <QProcess>
#include <QString>

// A program of this build, by name.
inline QString Binary(const char* name) { return QStringLiteral(QUORVAN_BIN_DIR "/") + name; }

// Stops a child process of this test when the test ends.
struct ChildProcess {
  QProcess process;
  ~ChildProcess() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
};
