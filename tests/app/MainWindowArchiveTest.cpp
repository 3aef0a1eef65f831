// The main window archiving into SQLite: each block sequence from the
// in-process simulator lands in the archive; an archive that cannot be written
// (read-only, locked by another writer, truncated, not a database) is named
// below the pages while polling and drawing go on, nothing archived before is
// lost, and writing resumes by itself once the fault is gone.

#include <unistd.h>

#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "AcquisitionState.h"
#include "AppTestSupport.h"
#include "ArchiveTestSupport.h"
#include "B_START.h"
#include "LocalFiles.h"
#include "LoopbackAddresses.h"
#include "PlantData.h"
#include "SimServer.h"
#include "TestSupport.h"

namespace {
constexpr const char* kLoggerAddress = Loopback("MainWindowArchiveTest", "logger");

class MainWindowArchiveTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    DisplaySettings = DisplaySettingsRecord{};
    DisplaySettings.ShowStatus = 1;
    WriteFile(kAddressFileName, QByteArray(kLoggerAddress) + "\r\n");
    WriteFile(kSettingsFileName, QByteArray("\x01\0\0\0", 4) + QByteArray(16, '\0'));
    ReportHandlerError = [this](const QString& text) { errors.push_back(text); };
  }
  void TearDown() override {
    window.reset();
    sim.reset();
    ReportHandlerError = defaultReport_;
    PlantTest::TearDown();
  }

  // The simulated logger, its clock standing at `time`.
  void StartLogger(const LoggerTime& time) {
    sim.reset();
    sim = std::make_unique<SimServer>(SimLogger(kArchivedPlant, FaultSettings{}), SimClock(time, 0.0), kLoggerAddress,
                                      kLoggerPort);
    sim->Start();
  }

  TStart& Open() {
    window = std::make_unique<TStart>(MonitorOptions{archive, kDefaultPlant});
    window->show();
    EXPECT_TRUE(QTest::qWaitFor([] { return ViewId == 1; }, 30000));
    window->Timer2->stop();  // the test drives the cycle
    return *window;
  }

  // One block sequence as the timers run it: second 4, blocks 2..31, second 28.
  // Returns the trace of the second-28 tick.
  CanvasTrace RunSequence() {
    CycleSecond = 4;
    window->Timer2Timer();
    window->Timer4->stop();
    for (int step = 0; step < 31; ++step) {
      window->Timer4Timer();
      EXPECT_TRUE(WaitForLink());
    }
    CycleSecond = 28;
    CanvasTrace trace;
    {
      TraceRecording recording(trace);
      window->Timer2Timer();
    }
    window->Timer2Timer();  // second 29
    return trace;
  }

  bool ProblemShown() const { return !window->statusBar()->isHidden() && !window->ArchiveProblem->text().isEmpty(); }

  TempCurrentDir dir;
  QString archive = dir.Path("quorvan-archive.sqlite");
  std::unique_ptr<SimServer> sim;
  std::unique_ptr<TStart> window;
  std::vector<QString> errors;

 private:
  std::function<void(const QString&)> defaultReport_ = ReportHandlerError;
};

TEST_F(MainWindowArchiveTest, EachBlockSequenceIsArchivedAsTheSimulatorSentIt) {
  StartLogger(June2024(21, 13, 0));
  TStart& w = Open();
  EXPECT_TRUE(w.Archiv1->isEnabled());
  RunSequence();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !CyclesOf(archive, QDate(2024, 6, 21)).empty(); }, 30000));

  // The same rows as a whole sequence of the logger's data set gives.
  const QString reference = dir.Path("reference.sqlite");
  ArchiveDirectly(reference, June2024(21, 13, 0));
  EXPECT_EQ(CyclesOf(archive, QDate(2024, 6, 21)), CyclesOf(reference, QDate(2024, 6, 21)));
  EXPECT_NE(CyclesOf(archive, QDate(2024, 6, 21)).find("2024-06-21T13:00,"), std::string::npos);
  EXPECT_TRUE(w.statusBar()->isHidden());
  EXPECT_EQ(w.height(), 632 + w.menuBar()->height());
  EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindowArchiveTest, WithoutAnArchiveNothingIsWritten) {
  StartLogger(June2024(21, 13, 0));
  window = std::make_unique<TStart>();
  window->show();
  ASSERT_TRUE(QTest::qWaitFor([] { return ViewId == 1; }, 30000));
  window->Timer2->stop();
  EXPECT_FALSE(window->Archiv1->isEnabled());
  RunSequence();
  EXPECT_EQ(PlantData.Word(5, 38), 125u);
  EXPECT_FALSE(QFile::exists(archive));
}

// ---- Faults

struct FaultCase {
  const char* name;
  // Puts the fault on the archive file; returns what takes it away again.
  std::function<std::function<void()>(const QString& path)> make;
  bool fileStaysAsIs;  // the monitor must leave the damaged file's bytes alone
};

std::function<void()> RestoreBytes(const QString& path, const QByteArray& bytes) {
  return [path, bytes] {
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    WriteFile(path, bytes);
  };
}

const FaultCase kFaults[] = {
    {"ReadOnly",
     [](const QString& path) -> std::function<void()> {
       QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
       // The owner's permissions do not bind root; the immutable flag does.
       const bool immutable = geteuid() == 0 && QProcess::execute("chattr", {"+i", path}) == 0;
       return [path, immutable] {
         if (immutable) QProcess::execute("chattr", {"-i", path});
         QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
       };
     },
     false},
    {"LockedByAnotherWriter",
     [](const QString& path) -> std::function<void()> {
       {
         QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "locker");
         db.setDatabaseName(path);
         EXPECT_TRUE(db.open());
         EXPECT_TRUE(QSqlQuery(db).exec("BEGIN IMMEDIATE"));
       }
       return [] {
         {
           QSqlDatabase db = QSqlDatabase::database("locker");
           QSqlQuery(db).exec("COMMIT");
           db.close();
         }
         QSqlDatabase::removeDatabase("locker");
       };
     },
     false},
    {"Truncated",
     [](const QString& path) -> std::function<void()> {
       const QByteArray whole = ReadFile(path);
       WriteFile(path, whole.left(1000));
       return RestoreBytes(path, whole);
     },
     true},
    {"NotADatabase",
     [](const QString& path) -> std::function<void()> {
       const QByteArray whole = ReadFile(path);
       WriteFile(path, "date,energy_kwh\n2024-06-20,31.40\n");
       return RestoreBytes(path, whole);
     },
     true},
};

class WindowArchiveFaultTest : public MainWindowArchiveTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WindowArchiveFaultTest, PollingAndDrawingGoOnTheWindowSaysSoAndWritingResumes) {
  // A day archived before, then the fault.
  ArchiveDirectly(archive, June2024(20, 12, 0));
  const std::string before = CyclesOf(archive, QDate(2024, 6, 20));
  ASSERT_FALSE(before.empty());
  const std::function<void()> removeFault = GetParam().make(archive);
  const QByteArray damaged = ReadFile(archive);

  StartLogger(June2024(21, 13, 0));
  TStart& w = Open();
  const CanvasTrace refresh = RunSequence();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ProblemShown(); }, 60000)) << "no archive problem shown";
  const QString problem = w.ArchiveProblem->text();

  // Polled and drawn as always; the status line is the schedule's own.
  EXPECT_EQ(PlantData.Word(5, 38), 125u);
  EXPECT_FALSE(OpsOf(refresh, "load").empty());
  EXPECT_EQ(w.Edit1->text(), "  29 Sekunden    Datenauswertung");
  EXPECT_TRUE(errors.empty());
  EXPECT_GT(w.height(), 632 + w.menuBar()->height());  // the line below the pages
  EXPECT_EQ(w.Client->size(), QSize(792, 632));
  if (GetParam().fileStaysAsIs) {
    EXPECT_EQ(ReadFile(archive), damaged);
  }

  // The next sequence while the fault lasts: still named, the same words.
  StartLogger(June2024(21, 13, 1));
  RunSequence();
  QTest::qWait(200);
  EXPECT_TRUE(ProblemShown());
  EXPECT_EQ(w.ArchiveProblem->text(), problem);

  // The fault goes: the next sequence writes everything kept meanwhile.
  removeFault();
  StartLogger(June2024(21, 13, 2));
  RunSequence();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.statusBar()->isHidden(); }, 60000)) << "the problem stays shown";
  EXPECT_EQ(w.height(), 632 + w.menuBar()->height());
  std::string cycles;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        cycles = CyclesOf(archive, QDate(2024, 6, 21));
        return cycles.find("T13:02,") != std::string::npos;
      },
      30000));
  for (const char* minute : {"2024-06-21T13:00,", "2024-06-21T13:01,", "2024-06-21T13:02,"})
    EXPECT_NE(cycles.find(minute), std::string::npos) << minute << " missing in\n" << cycles;
  EXPECT_EQ(CyclesOf(archive, QDate(2024, 6, 20)), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowArchiveFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
