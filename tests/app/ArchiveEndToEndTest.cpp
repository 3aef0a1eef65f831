// quorvan-monitor as a process archiving two block sequences of quorvan-sim
// into its default archive, read back with quorvan-archive.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ChildProcess.h"
#include "AppTestSupport.h"
#include "ArchiveTestSupport.h"
#include "LoopbackAddresses.h"
#include "PlantFiles.h"

namespace {
// Runs three programs as child processes: a simulator listening on a loopback address, a monitor
// that archives into a temporary folder, and a tool that lists the archive as CSV. The simulator
// has to be up before the monitor starts, and the monitor finds it through the address file
// written into its working directory. The archive is polled until two cycles are listed. A
// reference archive is then written directly for the same minutes, and the same tool must list
// both alike.
constexpr const char* kLoggerAddress = Loopback("ArchiveEndToEndTest", "logger");

// The data lines of a CSV (without its header).
QStringList Rows(const QByteArray& csv) {
  QStringList lines = QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  // Without any CRLF the first split leaves the whole text as one entry; an LF still in it means
  // bare line ends, so it is split again.
  if (lines.size() == 1 && lines[0].contains('\n')) lines = lines[0].split('\n', Qt::SkipEmptyParts);
  // Empty output has no header to drop, and removeFirst needs a non-empty list.
  if (!lines.isEmpty()) lines.removeFirst();
  return lines;
}

// Runs in the folder, so a call without --archive finds the archive there. Only standard output is
// returned; a caller that needs the exit code passes status.
QByteArray ArchiveTool(const QString& folder, const QStringList& args, int* status = nullptr) {
  QProcess tool;
  tool.setWorkingDirectory(folder);
  tool.start(Binary("quorvan-archive"), args);
  tool.waitForFinished(30000);
  if (status) *status = tool.exitCode();
  return tool.readAllStandardOutput();
}

TEST(ArchiveEndToEndTest, MonitorArchivesTheSimulatorsSequencesAndTheArchiveToolShowsThem) {
  for (const char* name : {"quorvan-sim", "quorvan-monitor", "quorvan-archive"})
    if (!QFile::exists(Binary(name))) GTEST_SKIP() << name << " is not built";

  // A logger minute of 20 s: a block sequence about every 30 s of the monitor's cycle.
  ChildProcess sim;
  sim.process.start(Binary("quorvan-sim"),
                    {"--listen", kLoggerAddress, "--clock", "2024-06-21 12:00", "--speed", "3", "--duration", "170"});
  ASSERT_TRUE(sim.process.waitForStarted(30000));
  // A started process need not be listening yet; its first output is taken as the sign that the
  // monitor can be launched.
  ASSERT_TRUE(sim.process.waitForReadyRead(30000)) << "the simulator did not start";

  QTemporaryDir folder;
  WriteFile(QDir(folder.path()).filePath(kAddressFileName), QByteArray(kLoggerAddress) + "\r\n");
  ChildProcess monitor;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  monitor.process.setProcessEnvironment(env);
  monitor.process.setWorkingDirectory(folder.path());
  monitor.process.setProcessChannelMode(QProcess::ForwardedChannels);
  monitor.process.start(Binary("quorvan-monitor"), {});
  ASSERT_TRUE(monitor.process.waitForStarted(30000));

  const QString archive = QDir(folder.path()).filePath("quorvan-archive.sqlite");
  QStringList cycles;
  for (int waited = 0; waited < 150 && cycles.size() < 2; waited += 2) {
    // qWait keeps the event loop running, which lets QProcess notice the monitor's end before the
    // state is checked. At most 75 rounds of 2 s, plus the time the tool takes.
    QTest::qWait(2000);
    ASSERT_EQ(monitor.process.state(), QProcess::Running) << "the monitor ended";
    if (QFile::exists(archive)) cycles = Rows(ArchiveTool(folder.path(), {"cycles", "--date", "2024-06-21"}));
  }
  ASSERT_GE(cycles.size(), 2) << cycles.join('\n').toStdString();

  // Each archived cycle holds the figures the simulator served at its minute.
  const QString reference = QDir(folder.path()).filePath("reference.sqlite");
  for (const QString& row : cycles) {
    SCOPED_TRACE(row.toStdString());
    const QDateTime time = QDateTime::fromString(row.section(',', 0, 0), Qt::ISODate);
    ASSERT_TRUE(time.isValid());
    ArchiveDirectly(reference, LoggerTime{time.date().year(), time.date().month(), time.date().day(),
                                          time.time().hour(), time.time().minute()},
                    PlantConfig{});
    EXPECT_TRUE(row.endsWith(",30"));
  }
  const QStringList expected =
      Rows(ArchiveTool(folder.path(), {"--archive", reference, "cycles", "--date", "2024-06-21"}));
  EXPECT_EQ(cycles, expected);

  int status = -1;
  const QByteArray info = ArchiveTool(folder.path(), {"info"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(info.contains("plant")) << info.toStdString();
}
}  // namespace
