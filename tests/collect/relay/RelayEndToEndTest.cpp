// The service polls the simulated logger and relays it; two monitors whose
// address files name the relay run their minute cycles from it. The logger
// sees one poller, and the monitors archive what the service archives.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "AppTestSupport.h"
#include "ArchiveTestSupport.h"
#include "ChildProcess.h"
#include "FreePort.h"
#include "HttpTestClient.h"
#include "LoopbackAddresses.h"
#include "PlantFiles.h"
#include "TestSupport.h"

namespace {
// Runs the simulator, the service and two monitors as separate processes and judges them from
// outside: by the simulator's output, the health page and the archives left on disk. The start
// order follows the data: logger first, then the service that polls it and opens the relay, then
// the monitors that read the relay. The waiting loop also gathers the senders the simulator names.
// The archives are compared last, after the processes have been told to stop.
constexpr const char* kLogger = Loopback("RelayEndToEndTest", "simulator");
constexpr const char* kRelay = Loopback("RelayEndToEndTest", "relay");
constexpr const char* kWeb = Loopback("RelayEndToEndTest", "web view");
constexpr int kRunS = 200;  // three sequences and more

// Cuts CSV text into its data rows, without line ends. "a,b\n1,2\n3,4\n" gives "1,2" and "3,4";
// text with only a head line, or with no line feed, gives no rows. A last row without a line feed
// is kept.
std::vector<std::string> Rows(const std::string& csv) {
  std::vector<std::string> rows;
  std::size_t at = csv.find('\n');  // after the head line
  while (at != std::string::npos && at + 1 < csv.size()) {
    const std::size_t end = csv.find('\n', at + 1);
    rows.push_back(csv.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
    at = end;
  }
  return rows;
}

TEST(RelayEndToEnd, TwoMonitorsReadThroughTheServiceAndTheLoggerSeesOnePoller) {
  QTemporaryDir serviceDir, monitorDirs[2];
  ChildProcess sim, service, monitors[2];
  // The simulator's duration is 20 s longer than the polling loop, so it still answers when the
  // health page is asked. The clock's date is the day whose cycles are read from the archives
  // below.
  sim.process.start(Binary("quorvan-sim"), {"--listen", kLogger, "--clock", "2024-06-21 12:00", "--verbose",
                                            "--duration", QString::number(kRunS + 20)});
  ASSERT_TRUE(sim.process.waitForStarted(30000));

  const int webPort = FreePort(kWeb);
  service.process.setWorkingDirectory(serviceDir.path());
  service.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  service.process.start(Binary("quorvan-collect"), {"--logger", kLogger, "--relay", kRelay, "--http",
                                                    QStringLiteral("%1:%2").arg(kWeb).arg(webPort)});
  ASSERT_TRUE(service.process.waitForStarted(30000));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  for (int i = 0; i < 2; ++i) {
    // Must be in the monitor's working directory before the start. It names the relay, so a
    // monitor that asked the logger directly would show up as a further poller.
    WriteFile(QDir(monitorDirs[i].path()).filePath(kAddressFileName), QByteArray(kRelay) + "\r\n");
    monitors[i].process.setProcessEnvironment(env);
    monitors[i].process.setWorkingDirectory(monitorDirs[i].path());
    monitors[i].process.setProcessChannelMode(QProcess::ForwardedChannels);
    monitors[i].process.start(Binary("quorvan-monitor"), {});
    ASSERT_TRUE(monitors[i].process.waitForStarted(30000));
  }

  // Everything runs; meanwhile the simulator logs every request with its sender.
  QSet<QString> pollers;
  // Captures address and port together, so two sockets on one host would count as two pollers.
  static const QRegularExpression line(QStringLiteral(R"(^(\S+:\d+) block \d+)"));
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < kRunS * 1000) {
    // Takes in the simulator's output without an event loop and paces the checks below at 200 ms
    // or less. An incomplete line stays buffered until its end arrives.
    sim.process.waitForReadyRead(200);
    while (sim.process.canReadLine()) {
      const QRegularExpressionMatch m = line.match(QString::fromUtf8(sim.process.readLine()));
      if (m.hasMatch()) pollers.insert(m.captured(1));
    }
    for (auto& m : monitors) ASSERT_EQ(m.process.state(), QProcess::Running) << "a monitor ended";
    ASSERT_EQ(service.process.state(), QProcess::Running) << "the service ended";
  }

  const HttpReply health = Fetch(kWeb, std::uint16_t(webPort), "GET", "/api/health");
  EXPECT_NE(health.body.find(R"("logger":"answering")"), std::string::npos) << health.body;
  EXPECT_NE(health.body.find(R"("viewers":2)"), std::string::npos) << health.body;
  EXPECT_EQ(pollers.size(), 1) << QStringList(pollers.values()).join(' ').toStdString();

  // The monitors stop before the service, so they are not left asking a relay that has gone.
  for (auto& m : monitors) {
    m.process.terminate();
    m.process.waitForFinished(10000);
  }
  service.process.terminate();
  ASSERT_TRUE(service.process.waitForFinished(15000));

  const QDate day(2024, 6, 21);
  const std::vector<std::string> serviceRows = Rows(CyclesOf(QDir(serviceDir.path()).filePath("quorvan-archive.sqlite"), day));
  ASSERT_GE(serviceRows.size(), 3u);
  for (auto& dir : monitorDirs) {
    SCOPED_TRACE(dir.path().toStdString());
    const std::vector<std::string> rows = Rows(CyclesOf(QDir(dir.path()).filePath("quorvan-archive.sqlite"), day));
    EXPECT_GE(rows.size(), 2u);
    for (const std::string& row : rows) {
      // Checked in one direction: a monitor starts after the service and may hold fewer cycles,
      // but each row it has must match a service row character for character.
      EXPECT_NE(std::find(serviceRows.begin(), serviceRows.end(), row), serviceRows.end()) << row;
      EXPECT_NE(row.find(",30"), std::string::npos) << row;  // every block of the sequence
    }
  }
}
}  // namespace
