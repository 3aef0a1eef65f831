// quorvan-collect as a process, against quorvan-sim and a real mosquitto
// broker: its last will when killed, a clean end on SIGTERM (offline, the
// archive whole, exit 0), and bad arguments refused before anything is sent.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "ChildProcess.h"
#include "ArchiveStore.h"
#include "LoopbackAddresses.h"
#include "MqttTestSupport.h"

namespace {
constexpr const char* kBrokerAddress = Loopback("CollectEndToEndTest", "broker");
constexpr const char* kSimAddress = Loopback("CollectEndToEndTest", "simulator");
constexpr const char* kNobodyAddress = Loopback("CollectEndToEndTest", "logger nobody serves");

// Each test has its own broker and its own temporary directory. A missing program skips the test
// before the broker is started.
class CollectProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QFile::exists(Binary("quorvan-collect")) || !QFile::exists(Binary("quorvan-sim")))
      GTEST_SKIP() << "quorvan-collect and quorvan-sim are not built";
    ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  }
  // The service runs in the temporary directory, so relative paths end up there. Its output is
  // forwarded to the test's own and cannot be read from the process; a test that looks at stderr
  // has to start the program itself. A failed start leaves only this helper, not the test.
  void StartCollect(ChildProcess& child, const QStringList& args) {
    child.process.setWorkingDirectory(dir.path());
    child.process.setProcessChannelMode(QProcess::ForwardedChannels);
    child.process.start(Binary("quorvan-collect"),
                        QStringList{"--mqtt", QString("%1:%2").arg(kBrokerAddress).arg(broker.port())} + args);
    ASSERT_TRUE(child.process.waitForStarted(30000));
  }
  MosquittoBroker broker{kBrokerAddress};
  QTemporaryDir dir;
};

TEST_F(CollectProcess, KilledLeavesItsWillTerminatedSaysOfflineAndKeepsItsArchive) {
  ChildProcess sim;
  // The simulated day is the one the CSV query asks for at the end; change both together.
  sim.process.start(Binary("quorvan-sim"), {"--listen", kSimAddress, "--clock", "2024-06-21 12:00", "--counters", "8",
                                            "--duration", "120"});
  ASSERT_TRUE(sim.process.waitForStarted(30000));
  // The probe listens before either service starts, so the list of status messages compared below
  // includes the first "online".
  MqttProbe probe(kBrokerAddress, broker.port());
  ASSERT_TRUE(probe.connected());

  ChildProcess killed, stopped;
  StartCollect(killed, {"--plant", "killed", "--logger", kNobodyAddress, "--no-archive"});
  StartCollect(stopped, {"--plant", "stopped", "--logger", kSimAddress, "--archive", dir.filePath("a.sqlite")});

  // A client hands its will to the broker when it connects, so "online" has to be seen before the
  // kill. SIGKILL cannot be caught, which leaves the broker as the only one to say "offline".
  ASSERT_TRUE(probe.WaitFor("quorvan/killed/status", "online", 30000));
  ::kill(pid_t(killed.process.processId()), SIGKILL);
  EXPECT_TRUE(probe.WaitFor("quorvan/killed/status", "offline", 30000));

  // The first block sequence ends at second 28 of the first minute.
  ASSERT_TRUE(probe.WaitFor("quorvan/stopped/health", "", 30000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Last can be dereferenced because a first health message was waited for above. A missing
        // "cycles" reads as 0 and keeps the wait going.
        const auto health = probe.Last("quorvan/stopped/health");
        return QJsonDocument::fromJson(QByteArray::fromStdString(*health)).object()["cycles"].toInt() >= 1;
      },
      45000));
  ASSERT_TRUE(probe.Last("quorvan/stopped/state"));
  ::kill(pid_t(stopped.process.processId()), SIGTERM);
  ASSERT_TRUE(stopped.process.waitForFinished(10000));
  // A process that did not handle SIGTERM would be reported as CrashExit.
  EXPECT_EQ(stopped.process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(stopped.process.exitCode(), 0);
  EXPECT_TRUE(probe.WaitFor("quorvan/stopped/status", "offline", 30000));
  // On a clean disconnect the broker discards the will. Were it sent as well, a second "offline"
  // would make the list longer.
  EXPECT_EQ(probe.All("quorvan/stopped/status"), (std::vector<std::string>{"online", "offline"}));

  QString error;
  {
    const auto store = ArchiveStore::Open(dir.filePath("a.sqlite"), true, &error);
    ASSERT_TRUE(store) << error.toStdString();
    std::string csv;
    ASSERT_TRUE(store->ExportCsv("stopped", CsvQuery{ArchiveRecord::Cycles, {}, {}, QDate(2024, 6, 21), {}}, csv, &error));
    // The text matches the minutes 12:00 to 12:09.
    EXPECT_GE(QString::fromStdString(csv).count("2024-06-21T12:0"), 1) << csv;
  }
  {
    // The connection and its query must be gone before removeDatabase, or Qt warns that the
    // connection is still in use; the inner block sees to that.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "integrity");
    db.setDatabaseName(dir.filePath("a.sqlite"));
    ASSERT_TRUE(db.open());
    QSqlQuery check("PRAGMA integrity_check", db);
    ASSERT_TRUE(check.next());
    // SQLite answers with the single row "ok" when it finds nothing wrong, and otherwise with rows
    // naming the problems, so the first row is enough.
    EXPECT_EQ(check.value(0).toString(), "ok");
  }
  QSqlDatabase::removeDatabase("integrity");
}

TEST_F(CollectProcess, BadArgumentsExit2BeforeAnythingIsPublished) {
  MqttProbe probe(kBrokerAddress, broker.port());
  // Each run also gets the address of the running broker, so one that went ahead in spite of its
  // arguments could be heard by the probe.
  const QStringList cases[] = {
      {"--plant", "two words"},
      {"--plant", "x", "--logger", "[::1"},
      {"--plant", "x", "--topic", "a/#"},
      {"--plant", "x", "--mqtt-password-file", dir.filePath("none"), "--mqtt-user", "u"},
      {"--plant", "x", "--archive", "a.sqlite", "--no-archive"},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    ChildProcess child;
    child.process.setWorkingDirectory(dir.path());
    child.process.start(Binary("quorvan-collect"),
                        QStringList{"--mqtt", QString("%1:%2").arg(kBrokerAddress).arg(broker.port())} + args);
    // A service that accepted its arguments would keep running, and the test would stop here.
    ASSERT_TRUE(child.process.waitForFinished(5000));
    EXPECT_EQ(child.process.exitCode(), 2);
    EXPECT_FALSE(child.process.readAllStandardError().isEmpty());
  }
  probe.Settled();  // what the refused runs could have sent has come by then
  EXPECT_TRUE(probe.Topics("").empty());
}
}  // namespace
