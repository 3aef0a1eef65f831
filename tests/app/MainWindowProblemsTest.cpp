// The window's problem line: with its own archive the monitor runs the plant's
// problem flags on its own sequences, shows each open problem in German in a
// line of its own below the pages for as long as it lasts (beside the
// archive's own line), and archives each change as the service does.

#include <QLabel>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "AcquisitionState.h"
#include "AppTestSupport.h"
#include "ArchiveTestSupport.h"
#include "B_START.h"
#include "LocalFiles.h"
#include "LoopbackAddresses.h"
#include "SimServer.h"
#include "TestSupport.h"

namespace {
constexpr const char* kLoggerAddress = Loopback("MainWindowProblemsTest", "logger");
constexpr const char* kFaultText = "Wechselrichter 3 liefert deutlich weniger als die anderen";

class MainWindowProblemsTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    DisplaySettings = DisplaySettingsRecord{};
    WriteFile(kAddressFileName, QByteArray(kLoggerAddress) + "\r\n");
  }
  void TearDown() override {
    window.reset();
    sim.reset();
    PlantTest::TearDown();
  }

  // The simulated logger at `time`, its clock standing; inverter 3 produces
  // nothing while `fault`.
  void StartLogger(int minute, bool fault) {
    sim.reset();
    PlantConfig plant = kArchivedPlant;
    if (fault) plant.inverterFaults = {3};
    sim = std::make_unique<SimServer>(SimLogger(plant, FaultSettings{}), SimClock(June2024(21, 12, minute), 0.0),
                                      kLoggerAddress, kLoggerPort);
    sim->Start();
  }

  void Open(const QString& archivePath) {
    window = std::make_unique<TStart>(MonitorOptions{archivePath, kDefaultPlant});
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return ViewId == 1; }, 30000));
    window->Timer2->stop();  // the test drives the cycle
  }

  // One block sequence as the timers run it: second 4, blocks 2..31, second 28.
  void RunSequence() {
    CycleSecond = 4;
    window->Timer2Timer();
    window->Timer4->stop();
    for (int step = 0; step < 31; ++step) {
      window->Timer4Timer();
      ASSERT_TRUE(WaitForLink());
    }
    CycleSecond = 28;
    window->Timer2Timer();
    window->Timer2Timer();
  }

  QString Lines() const { return window->statusBar()->isHidden() ? QString() : window->ProblemLines->text(); }

  // The archived alerts as "subject problem stamp" lines, in time order.
  std::vector<std::string> Alerts() const {
    std::vector<std::string> rows;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "window-alerts");
      db.setDatabaseName(archive);
      if (db.open()) {
        QSqlQuery q("SELECT subject, problem, stamp FROM alerts ORDER BY stamp, subject", db);
        while (q.next())
          rows.push_back(q.value(0).toString().toStdString() + " " + q.value(1).toString().toStdString() + " " +
                         q.value(2).toString().toStdString());
      }
    }
    QSqlDatabase::removeDatabase("window-alerts");
    return rows;
  }

  TempCurrentDir dir;
  QString archive = dir.Path("quorvan-archive.sqlite");
  std::unique_ptr<SimServer> sim;
  std::unique_ptr<TStart> window;
};

TEST_F(MainWindowProblemsTest, AFaultedInverterIsShownWhileItLastsAndArchived) {
  Open(archive);
  const int plainHeight = 632 + window->menuBar()->height();
  // The rule wants three producing sequences in a row.
  for (int minute = 0; minute < 2; ++minute) {
    StartLogger(minute, true);
    RunSequence();
    EXPECT_EQ(Lines(), QString()) << minute;
  }
  EXPECT_EQ(window->height(), plainHeight);
  StartLogger(2, true);
  RunSequence();
  EXPECT_EQ(Lines(), QString::fromUtf8(kFaultText));
  EXPECT_TRUE(window->ProblemLines->isVisibleTo(window.get()));
  EXPECT_FALSE(window->ArchiveProblem->isVisibleTo(window.get()));
  EXPECT_GT(window->height(), plainHeight);
  EXPECT_EQ(window->Client->size(), QSize(792, 632));

  // Still low: the line stays as it is.
  StartLogger(3, true);
  RunSequence();
  EXPECT_EQ(Lines(), QString::fromUtf8(kFaultText));

  // The fault is lifted: cleared at the first sequence the inverter produces again.
  StartLogger(4, false);
  RunSequence();
  EXPECT_TRUE(window->statusBar()->isHidden());
  EXPECT_EQ(window->height(), plainHeight);

  std::vector<std::string> alerts;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (alerts = Alerts()).size() >= 2; }, 30000));
  EXPECT_EQ(alerts, (std::vector<std::string>{"inverter_3 1 2024-06-21T12:02", "inverter_3 0 2024-06-21T12:04"}));
}

TEST_F(MainWindowProblemsTest, TheArchiveLineAndTheProblemLineShowTogether) {
  // An archive that cannot be opened: a folder in its place.
  ASSERT_TRUE(QDir().mkpath(archive));
  Open(archive);
  for (int minute = 0; minute < 3; ++minute) {
    StartLogger(minute, true);
    RunSequence();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->ArchiveProblem->text().isEmpty(); }, 60000));
  EXPECT_EQ(Lines(), QString::fromUtf8(kFaultText));
  EXPECT_TRUE(window->ArchiveProblem->isVisibleTo(window.get()));
  EXPECT_TRUE(window->ProblemLines->isVisibleTo(window.get()));
  EXPECT_GT(window->ProblemLines->geometry().top(), window->ArchiveProblem->geometry().top());
}

TEST_F(MainWindowProblemsTest, WithoutAnArchiveTheLineShowsAndNothingIsRecorded) {
  window = std::make_unique<TStart>();
  window->show();
  ASSERT_TRUE(QTest::qWaitFor([] { return ViewId == 1; }, 30000));
  window->Timer2->stop();
  for (int minute = 0; minute < 3; ++minute) {
    StartLogger(minute, true);
    RunSequence();
  }
  EXPECT_EQ(Lines(), QString::fromUtf8(kFaultText));
  EXPECT_TRUE(window->ProblemLines->isVisibleTo(window.get()));
  EXPECT_FALSE(QFile::exists(archive));
}
}  // namespace
