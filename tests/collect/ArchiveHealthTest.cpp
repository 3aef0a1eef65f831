// The archive's health as the service reports it (/api/health, MQTT health,
// the start page): an archive that cannot be written shows, with the rows kept
// meanwhile, and clears once writing works again.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "CollectCycle.h"
#include "DriverMessages.h"
#include "LinkHealth.h"
#include "LoopbackAddresses.h"
#include "Payloads.h"
#include "PlantData.h"
#include "SimClock.h"
#include "SimLogger.h"
#include "TestSupport.h"

namespace {
constexpr int kWaitMs = 180000;

class ArchiveHealthTest : public PlantTest {
 protected:
  // One sequence of minute `minute` of 2026-06-14, every block received.
  void Sequence(CollectCycle& cycle, int minute) {
    SimLogger logger(PlantConfig{30, 12.5, true, 7}, FaultSettings{});
    PlantData = logger.DataSet(MinuteNumber(LoggerTime{2026, 6, 14, 12, minute, 0}));
    LinkHealth.sequenceReceived = std::bitset<32>().set().reset(0);
    cycle.SequenceEnded();
  }
};

TEST_F(ArchiveHealthTest, AnArchiveThatCannotBeWrittenShowsUntilItCanAgain) {
  QTemporaryDir dir;
  const QString folder = QDir(dir.path()).filePath("archive");  // not there yet
  CollectSettings settings;
  settings.loggerHost = Loopback("ArchiveHealthTest", "logger nobody serves");  // nobody answers there
  settings.archive = QDir(folder).filePath("a.sqlite");
  CollectCycle cycle(settings);
  cycle.Start();
  ASSERT_TRUE(cycle.HealthNow().archive);
  EXPECT_TRUE(cycle.HealthNow().archive->writing);

  Sequence(cycle, 5);
  QTRY_VERIFY_WITH_TIMEOUT(!cycle.HealthNow().archive->writing, kWaitMs);
  const HealthValues failing = cycle.HealthNow();
  ASSERT_TRUE(failing.archive->problem);
  EXPECT_NE(failing.archive->problem->find("Archiv kann nicht geschrieben werden"), std::string::npos);
  EXPECT_GT(failing.archive->waitingRows, 0);
  EXPECT_NE(HealthPayload(failing).find(R"("archive":{"writing":false,"problem":"Archiv kann nicht)"), std::string::npos)
      << HealthPayload(failing);

  // The rows wait; once the folder is there, they and the next sequence are written.
  ASSERT_TRUE(QDir().mkpath(folder));
  Sequence(cycle, 6);
  QTRY_VERIFY_WITH_TIMEOUT(cycle.HealthNow().archive->writing && cycle.HealthNow().archive->waitingRows == 0, kWaitMs);
  EXPECT_NE(HealthPayload(cycle.HealthNow()).find(R"("archive":{"writing":true,"problem":null,"waiting_rows":0})"),
            std::string::npos);
  cycle.Stop();
}

// The PostgreSQL driver's noise during an outage is kept off stderr; every
// other message reaches the handler installed before.
std::vector<QString> seen;
void Keep(QtMsgType, const QMessageLogContext&, const QString& message) { seen.push_back(message); }

TEST(ArchiveDriverMessagesTest, OnlyTheDriversNoiseIsDropped) {
  const QtMessageHandler before = qInstallMessageHandler(Keep);
  QuietArchiveDriverMessages();
  qWarning("QPSQLResult: Unable to free statement: server closed the connection unexpectedly.");
  qWarning("QSqlDatabasePrivate::removeDatabase: connection is still in use");
  qInstallMessageHandler(before);
  EXPECT_EQ(seen, std::vector<QString>{"QSqlDatabasePrivate::removeDatabase: connection is still in use"});
}
}  // namespace
