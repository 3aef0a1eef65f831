// Many plants in one PostgreSQL archive with the roles the README sets up:
// the owner creates the schema with `quorvan-archive init`, each plant's role
// writes only its own rows (row-level security), the fleet role only reads.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "ArchiveStore.h"
#include "ChildProcess.h"
#include "LoopbackAddresses.h"
#include "OutgoingMessages.h"
#include "PerformanceQueries.h"
#include "PerformanceTables.h"
#include "PostgresServer.h"
#include "SimArchiveFill.h"

namespace {
constexpr const char* kAddress = Loopback("ArchiveRolesEndToEndTest", "database");
const char* const kPlants[] = {"dach-sued", "scheune", "halle_2"};

// The README's statements, run by the archive's owner once after init.
const char* const kFleetSetup = R"sql(
CREATE ROLE quorvan_fleet LOGIN;
GRANT SELECT ON ALL TABLES IN SCHEMA public TO quorvan_fleet;
ALTER TABLE plants ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_plant ON plants USING (plant = current_user) WITH CHECK (plant = current_user);
CREATE POLICY fleet_reads ON plants FOR SELECT TO quorvan_fleet USING (true);
DO $$
DECLARE t text;
BEGIN
  FOR t IN SELECT c.relname FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid
           WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p')
             AND NOT c.relispartition AND a.attname = 'plant_id' LOOP
    EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t);
    EXECUTE format('CREATE POLICY own_plant ON %I USING (plant_id = (SELECT id FROM plants WHERE plant = current_user)) '
                   'WITH CHECK (plant_id = (SELECT id FROM plants WHERE plant = current_user))', t);
    EXECUTE format('CREATE POLICY fleet_reads ON %I FOR SELECT TO quorvan_fleet USING (true)', t);
  END LOOP;
END $$;
)sql";
// The README's statements for each plant, its role named as the plant.
const char* const kPlantSetup = R"sql(
CREATE ROLE "%1" LOGIN;
GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO "%1";
GRANT DELETE ON outgoing, reported_problems TO "%1";
GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO "%1";
REVOKE INSERT, UPDATE ON archive_schema FROM "%1";
)sql";

class ArchiveRoles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new PostgresServer(QString::fromLatin1(kAddress));
    server_->Start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->running()) << server_->error().toStdString();
    ownerUrl_ = server_->NewDatabase();
    ASSERT_FALSE(ownerUrl_.isEmpty()) << server_->error().toStdString();
  }
  QString UrlOf(const QString& role) const {
    QString url = ownerUrl_;
    return url.replace(QStringLiteral("postgresql://quorvan@"), QStringLiteral("postgresql://%1@").arg(role));
  }
  // Runs statements as the owner.
  void AsOwner(const QString& sql) {
    const QString name = QStringLiteral("roles-owner");
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
      db.setHostName(server_->address());
      db.setPort(server_->port());
      db.setUserName(QStringLiteral("quorvan"));
      db.setDatabaseName(ownerUrl_.section(QLatin1Char('/'), -1));
      ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
      QSqlQuery q(db);
      EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
      db.close();
    }
    QSqlDatabase::removeDatabase(name);
  }
  static PostgresServer* server_;
  QString ownerUrl_;
};
PostgresServer* ArchiveRoles::server_ = nullptr;

ArchiveRecords OneCycle(int day) {
  ArchiveRecords r;
  r.cycles.push_back(CycleRow{ArchiveTime{{2024, 6, day}, 12, 0}, 1000, 1.0, 30});
  return r;
}
}  // namespace

TEST_F(ArchiveRoles, EachPlantWritesOnlyItsOwnRowsAndTheFleetOnlyReads) {
  QProcess init;
  // The days filled below are past months: their partitions are made ahead.
  init.start(Binary("quorvan-archive"), {QStringLiteral("--archive"), ownerUrl_, QStringLiteral("init"),
                                         QStringLiteral("--from"), QStringLiteral("2024-06-01")});
  ASSERT_TRUE(init.waitForFinished(60000));
  ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
  AsOwner(QString::fromLatin1(kFleetSetup));
  for (const char* plant : kPlants) AsOwner(QString::fromLatin1(kPlantSetup).arg(QLatin1String(plant)));

  // Each plant's role fills its own plant; it has no right to create tables,
  // so opening for writing must not run the schema's statements again.
  for (std::size_t i = 0; i < std::size(kPlants); ++i) {
    const QString plant = QString::fromLatin1(kPlants[i]);
    QString error;
    const auto store = ArchiveStore::Open(UrlOf(plant), false, &error);
    ASSERT_TRUE(store) << error.toStdString();
    PlantConfig config;
    config.counters = 2;
    config.seed = i + 1;
    ASSERT_TRUE(FillArchive(*store, plant, config, {2024, 6, 1}, {2024, 6, 3}, &error)) << error.toStdString();
    // Another plant's rows are refused, and nothing of them is written.
    const QString other = QString::fromLatin1(kPlants[(i + 1) % std::size(kPlants)]);
    EXPECT_FALSE(store->Write(other, OneCycle(4), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(store->Write(plant, OneCycle(4), &error)) << error.toStdString();
    // A month without its partition: refused with what to do, never dropped quietly.
    ArchiveRecords early;
    early.samples = {{{2024, 5, 31}, 60, 1000, 500}};
    EXPECT_FALSE(store->Write(plant, early, &error));
    EXPECT_NE(error.indexOf(QStringLiteral("2024-05")), -1) << error.toStdString();
    EXPECT_NE(error.indexOf(QStringLiteral("init --from")), -1) << error.toStdString();
    // Messages waiting for delivery are the plant's own too.
    OutgoingMessages messages(*store, plant);
    OutgoingMessage m{QStringLiteral("m1"), QStringLiteral("push"), 1, QStringLiteral("s"), QStringLiteral("b"),
                      false, {}, {}, {}, 0, 0};
    ASSERT_TRUE(messages.Keep({m}, std::nullopt, &error)) << error.toStdString();
    EXPECT_TRUE(messages.Remove(QStringLiteral("m1"), QStringLiteral("push"), &error)) << error.toStdString();
    EXPECT_TRUE(messages.All(&error).value_or(std::vector<OutgoingMessage>{1}).empty());
  }

  QString error;
  const auto fleet = ArchiveStore::Open(UrlOf(QStringLiteral("quorvan_fleet")), true, &error);
  ASSERT_TRUE(fleet) << error.toStdString();
  const auto rows = Fleet(*fleet, ArchiveDate{2024, 6, 3}, &error);
  ASSERT_TRUE(rows) << error.toStdString();
  ASSERT_EQ(rows->size(), 3u);
  for (const FleetRow& row : *rows) {
    EXPECT_EQ(row.lastCycle, (ArchiveTime{{2024, 6, 3}, 23, 59})) << row.plant.toStdString();
    EXPECT_TRUE(row.todayKwh && *row.todayKwh > 0) << row.plant.toStdString();
    EXPECT_TRUE(row.ratioYesterday) << row.plant.toStdString();
  }
  // The inverters' figures read the same on PostgreSQL.
  const auto inverters = InverterPerformance(*fleet, QStringLiteral("scheune"), {2024, 6, 2}, {2024, 6, 3}, &error);
  ASSERT_TRUE(inverters) << error.toStdString();
  const auto sums = InverterFiguresSummed(*inverters);
  ASSERT_EQ(sums.size(), 2u);
  for (const InverterFigures& f : sums) {
    EXPECT_TRUE(f.energyKwh && *f.energyKwh > 0);
    EXPECT_TRUE(f.availability && *f.availability > 0.9) << f.countedMinutes;
  }
  // The fleet's role cannot write, not even when it opens the archive for writing.
  const auto writer = ArchiveStore::Open(UrlOf(QStringLiteral("quorvan_fleet")), false, &error);
  ASSERT_TRUE(writer) << error.toStdString();
  EXPECT_FALSE(writer->Write(QStringLiteral("scheune"), OneCycle(5), &error));
  EXPECT_FALSE(writer->Write(QStringLiteral("quorvan_fleet"), OneCycle(5), &error));
  const auto after = Fleet(*fleet, std::nullopt, &error);
  ASSERT_TRUE(after);
  for (const FleetRow& row : *after) EXPECT_EQ(row.lastCycle, (ArchiveTime{{2024, 6, 4}, 12, 0}));

  // With no connection to spare for the fleet's role (two are open), the
  // fleet reads everything on its own one, to the same figures.
  const auto beside = Fleet(*fleet, ArchiveDate{2024, 6, 3}, &error);
  ASSERT_TRUE(beside) << error.toStdString();
  AsOwner(QStringLiteral("ALTER ROLE quorvan_fleet CONNECTION LIMIT 2"));
  const auto alone = Fleet(*fleet, ArchiveDate{2024, 6, 3}, &error);
  ASSERT_TRUE(alone) << error.toStdString();
  EXPECT_EQ(CsvText(FleetTable(*alone)), CsvText(FleetTable(*beside)));
}
