// The monitor as a whole against the logger simulator over loopback:
// - quorvan-monitor as a process in a folder of its own, polling quorvan-sim
//   (its requests read from the simulator's --verbose log, timed on arrival);
// - a window in this process polling an in-process simulator, then saving a
//   snapshot through its "Speichern unter.." command.

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFrame>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ChildProcess.h"
#include "AcquisitionState.h"
#include "AppTestSupport.h"
#include "B_START.h"
#include "LoopbackAddresses.h"
#include "PlantFiles.h"
#include "PlantData.h"
#include "SimServer.h"
#include "Snapshot.h"
#include "TestSupport.h"
#include "UdpClient.h"

namespace {
constexpr const char* kProcessLoggerAddress = Loopback("MonitorEndToEndTest", "process's logger");
constexpr const char* kWindowLoggerAddress = Loopback("MonitorEndToEndTest", "window's logger");

struct Request {
  qint64 ms;     // when the simulator logged it, from the monitor's start
  int block;
  bool answered;
};

// ---- The monitor process against quorvan-sim.

class MonitorProcess : public PlantTest {
 protected:
  // Reads the simulator's log until `done` says so or time runs out.
  void ReadRequests(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    static const QRegularExpression line(QStringLiteral(R"(block (\d+): (.*)$)"));
    while (!done() && waited.elapsed() < timeoutMs) {
      sim.process.waitForReadyRead(100);
      while (sim.process.canReadLine()) {
        const QString text = QString::fromUtf8(sim.process.readLine()).trimmed();
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
          requests.push_back({clock.elapsed(), m.captured(1).toInt(), m.captured(2).endsWith("bytes")});
      }
      ASSERT_EQ(monitor.process.state(), QProcess::Running) << "the monitor ended";
    }
  }

  ChildProcess sim;
  ChildProcess monitor;
  QElapsedTimer clock;
  std::vector<Request> requests;
};

TEST_F(MonitorProcess, PollsBlock1ThenTheDataBlocksThenBlock1FromSecond30) {
  if (!QFile::exists(Binary("quorvan-sim")) || !QFile::exists(Binary("quorvan-monitor")))
    GTEST_SKIP() << "quorvan-sim and quorvan-monitor are not built";

  // A logger minute of 20 s: its clock runs three times as fast from 12:00:00.
  sim.process.start(Binary("quorvan-sim"), {"--listen", kProcessLoggerAddress, "--clock", "2024-06-21 12:00",
                                            "--speed", "3", "--verbose", "--duration", "150"});
  ASSERT_TRUE(sim.process.waitForStarted(30000));
  ASSERT_TRUE(sim.process.waitForReadyRead(30000)) << "the simulator did not start";
  sim.process.readAll();

  // Take this minute's block-1 answer first, so the monitor starts by waiting.
  {
    UdpClient client;
    const auto request = MakeRequest(1);
    client.Send(kProcessLoggerAddress, kLoggerPort, request.data(), request.size());
    std::array<std::uint8_t, 300> reply{};
    ASSERT_EQ(client.Receive(reply.data(), reply.size(), 2000), kSyncReplyLength);
  }
  ASSERT_TRUE(sim.process.waitForReadyRead(30000));
  sim.process.readAll();

  QTemporaryDir folder;
  WriteFile(folder.filePath(kAddressFileName), QByteArray(kProcessLoggerAddress) + "\r\n");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  monitor.process.setProcessEnvironment(env);
  monitor.process.setWorkingDirectory(folder.path());
  monitor.process.setProcessChannelMode(QProcess::ForwardedChannels);
  clock.start();
  monitor.process.start(Binary("quorvan-monitor"), {});
  ASSERT_TRUE(monitor.process.waitForStarted(30000));

  // Until the block-1 request after the block sequence.
  const auto afterSequence = [&] {
    std::size_t i = 0;
    while (i < requests.size() && !(requests[i].block == 1 && requests[i].answered)) ++i;
    return i + 31 < requests.size();
  };
  ReadRequests(afterSequence, 90000);
  ASSERT_TRUE(afterSequence()) << requests.size() << " requests seen";

  // While waiting, block 1 every second (a held-back request waits out its 1.2 s).
  std::size_t sync = 0;
  while (!(requests[sync].block == 1 && requests[sync].answered)) ++sync;
  ASSERT_GE(sync, 10u) << "the monitor should have waited for the logger's next minute";
  for (std::size_t i = 0; i <= sync; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].block, 1);
    if (i > 0) {
      EXPECT_GE(requests[i].ms - requests[i - 1].ms, 800);
      EXPECT_LE(requests[i].ms - requests[i - 1].ms, 1700);
    }
  }

  // Blocks 2..31, 600 ms apart, from 600 ms after the second tick after the
  // reply. The reply's tick came late (behind a waited-out request), so the
  // next one may follow at once: the one pending tick is not dropped.
  const qint64 replyMs = requests[sync].ms;
  EXPECT_GE(requests[sync + 1].ms - replyMs, 600);
  EXPECT_LE(requests[sync + 1].ms - replyMs, 3000);
  for (int k = 0; k < 30; ++k) {
    const Request& r = requests[sync + 1 + std::size_t(k)];
    SCOPED_TRACE(k);
    EXPECT_EQ(r.block, k + 2);
    EXPECT_TRUE(r.answered);
    if (k > 0) {
      const qint64 gap = r.ms - requests[sync + std::size_t(k)].ms;
      EXPECT_GE(gap, 450);
      EXPECT_LE(gap, 800);
    }
  }

  // Then block 1 again at second 30 of the minute the reply began.
  const Request& next = requests[sync + 31];
  EXPECT_EQ(next.block, 1);
  EXPECT_GE(next.ms - replyMs, 26000);
  EXPECT_LE(next.ms - replyMs, 30500);
}

// ---- A window in this process, then its snapshot.

class MonitorWindow : public PlantTest {
 protected:
  void TearDown() override {
    RunFileDialog = defaultDialog_;
    PlantTest::TearDown();
  }

 private:
  std::function<QString(QFileDialog&)> defaultDialog_ = RunFileDialog;
};

TEST_F(MonitorWindow, SavedSnapshotHoldsTheLoggersBlocks2To21) {
  // A logger whose clock stands still, so its data set stays the same.
  SimServer server(SimLogger(PlantConfig{20, 25.0, true, 7}, FaultSettings{}), SimClock(LoggerTime{2024, 6, 21, 13, 0}, 0.0),
                   kWindowLoggerAddress, kLoggerPort);
  server.Start();

  TempCurrentDir dir;
  WriteFile(kAddressFileName, QByteArray(kWindowLoggerAddress) + "\r\n");
  TStart window;
  window.show();
  // Start-up, the block-1 reply, then the block sequence to its end.
  ASSERT_TRUE(QTest::qWaitFor([&] { return BlockStep == 34; }, 40000)) << "BlockStep " << BlockStep;
  EXPECT_FALSE(window.Timer4->isActive());
  EXPECT_TRUE(window.Panel1->isHidden());  // no connection error

  RunFileDialog = [&](QFileDialog&) { return dir.Path("live.sol"); };
  window.Speichernunter1Click();
  window.Timer2->stop();
  server.Stop();

  const QByteArray file = ReadFile(dir.Path("live.sol"));
  ASSERT_EQ(file.size(), 5200);
  PlantDataImage saved;
  ApplySnapshot(saved, reinterpret_cast<const std::uint8_t*>(file.constData()), std::size_t(file.size()));
  const PlantDataImage logger = server.DataSet();
  int differences = 0;
  for (int block = 2; block <= 21; ++block)
    for (int w = 0; w < kWordsPerBlock; ++w)
      if (saved.Word(block, w) != logger.Word(block, w)) ++differences;
  EXPECT_EQ(differences, 0);
  EXPECT_NE(logger.Word(5, 38), 0u);  // the logger's data is not all zero
  EXPECT_EQ(saved.Word(5, 38), 250u);
}
}  // namespace
