// The archive store on both back-ends: SQLite in a temporary file and a real
// PostgreSQL server the suite starts itself.
#include <gtest/gtest.h>

#include <limits>

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "ArchiveConnection.h"
#include "ArchiveTables.h"
#include "SqlDialect.h"

using ArchiveKeys::StampKey;
#include "ArchiveStore.h"
#include "LoopbackAddresses.h"
#include "OutgoingMessages.h"
#include "SimArchiveFill.h"
#include "PlantLayout.h"
#include "PlantSites.h"
#include "PostgresServer.h"
#include "SimClock.h"
#include "SimPlant.h"

namespace {
// Runs the archive store through the same tests on SQLite and on PostgreSQL, with this parameter
// choosing the back-end. Rows made by hand or by the simulated plant go in through Write or
// WriteNew and are mostly checked as exported CSV text, which has to be the same on both
// back-ends. The suite shares one database server, while a test starts on a target of its own: a
// new database or a file in its own temporary directory. The upgrade tests put an older schema in
// place, see a read-only open refused and then let a writing open bring it up to date. A last
// test, outside the suite, covers the parsing of PostgreSQL's integer array text.
struct Backend {
  const char* name;
  bool postgres;
};

const ArchiveDate kDay{2024, 3, 1};
ArchiveTime At(int hour, int minute) { return {kDay, hour, minute}; }

// A sequence's rows, written by hand.
ArchiveRecords Crafted() {
  ArchiveRecords r;
  // Samples are keyed by their ten-minute index in the day: index 63 is minute 630, which the CSV
  // shows as 10:30. The rows here and in the tables below stand out of key order on purpose of the
  // test, so sorted CSV cannot come from the order of insertion. The missing irradiation has to
  // come out as an empty field, not as 0.
  r.samples = {{kDay, 63, 0, std::nullopt}, {kDay, 0, 1200, 50}};
  r.days = {{{2024, 3, 1}, 0.1}, {{2024, 2, 29}, 12.3}};
  r.months = {{2024, 3, 10}, {2024, 2, 450}};
  r.inverters = {{kDay, 2, 12300, 45.67, 655.38}, {kDay, 1, 0, 0, 1234567.89}};
  r.minutes = {{At(10, 33), 2, 200}, {At(10, 33), 1, 100}, {At(10, 30), 2, 300}};
  // The newer cycle's 5.25 kWh is what lifts March from the stored 10 to 15.25 in the months
  // export. The older cycle has neither power nor energy, which must survive as two empty fields.
  r.cycles = {{At(10, 35), 12300, 5.25, 30}, {At(10, 34), std::nullopt, std::nullopt, 28}};
  r.settings = {{kDay, {{538, 100}, {224, 291}}}};
  r.alerts = {{At(10, 35), "inverter_3", true}};
  return r;
}

// The date picks the day for samples, inverters, minutes and cycles. Days and months are not
// narrowed by it: their exports still return the February rows although the date is 1 March.
CsvQuery Query(ArchiveRecord record) {
  CsvQuery q;
  q.record = record;
  q.date = QDate(2024, 3, 1);
  return q;
}

PlantDataImage SimImage(const LoggerTime& t, int counters = 12) {
  // Apart from the number of counters the default configuration is used, and a new SimPlant is
  // built for each call, so an image does not depend on images filled before it.
  PlantConfig config;
  config.counters = counters;
  SimPlant plant(config);
  PlantDataImage image;
  plant.Fill(MinuteNumber(t), image);
  return image;
}

std::bitset<32> AllBlocks() {
  std::bitset<32> b;
  for (int i = 1; i <= 31; ++i) b.set(std::size_t(i));
  return b;
}
}  // namespace

// Test bodies get their archive through target_ and Open, so they need not know which back-end
// they run on. Where the two differ, a test asks GetParam().
class ArchiveStoreSuite : public ::testing::TestWithParam<Backend> {
 protected:
  static void SetUpTestSuite() {
    server_ = new PostgresServer(QString::fromLatin1(Loopback("ArchiveStoreTest", "database")));
    // The outcome of the start is not asserted here. SetUp checks running() for the PostgreSQL
    // cases alone, so the SQLite cases still run on a machine where the server cannot start.
    server_->Start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // A fatal assertion in SetUp makes GoogleTest skip the test body, so no test runs with an empty
  // PostgreSQL target.
  void SetUp() override {
    if (GetParam().postgres) {
      ASSERT_TRUE(server_->running()) << server_->error().toStdString();
      target_ = server_->NewDatabase();
      ASSERT_FALSE(target_.isEmpty()) << server_->error().toStdString();
    } else {
      target_ = dir_.filePath(QStringLiteral("archive.sqlite"));
    }
  }
  // Opening for writing creates the tables of a new archive and upgrades an old one. A failure is
  // recorded but a null pointer still comes back, so callers must assert on the result before they
  // use it.
  std::unique_ptr<ArchiveStore> Open(bool readOnly = false) {
    QString error;
    auto store = ArchiveStore::Open(target_, readOnly, &error);
    EXPECT_TRUE(store) << error.toStdString();
    return store;
  }
  // ASSERT macros need a function that returns void, and they leave just this helper: after a
  // failed write the calling test goes on. The helpers that return a value use EXPECT for that
  // reason.
  static void Write(ArchiveStore& store, const ArchiveRecords& r, const QString& plant = QStringLiteral("plant")) {
    QString error;
    ASSERT_TRUE(store.Write(plant, r, &error)) << error.toStdString();
  }
  static std::string Csv(ArchiveStore& store, const CsvQuery& q, const QString& plant = QStringLiteral("plant")) {
    std::string csv;
    QString error;
    EXPECT_TRUE(store.ExportCsv(plant, q, csv, &error)) << error.toStdString();
    return csv;
  }
  // Joins six exports into one string, so that a single comparison shows a change in any of them.
  // The four records that belong to a day are read for 1 March 2024, the date Query sets. Settings
  // and alerts are not part of the text.
  static std::string AllCsv(ArchiveStore& store) {
    std::string all;
    for (ArchiveRecord r : {ArchiveRecord::Days, ArchiveRecord::Months, ArchiveRecord::Samples,
                            ArchiveRecord::Inverters, ArchiveRecord::Minutes, ArchiveRecord::Cycles})
      all += Csv(store, Query(r));
    return all;
  }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite, so it outlives the single tests.
  // The temporary directory belongs to one test and is removed together with its fixture.
  static PostgresServer* server_;
  QTemporaryDir dir_;
  QString target_;
};
PostgresServer* ArchiveStoreSuite::server_ = nullptr;

TEST_P(ArchiveStoreSuite, RowsComeBackAsCsvInKeyOrder) {
  auto store = Open();
  ASSERT_TRUE(store);
  Write(*store, Crafted());
  // The expected texts also fix the format: lines end in CRLF, energies carry two decimals (0.1
  // becomes 0.10), missing values are empty fields, and rows are sorted by time first and then by
  // inverter.
  const struct {
    CsvQuery query;
    const char* csv;
  } cases[] = {
      {Query(ArchiveRecord::Days), "date,energy_kwh\r\n2024-02-29,12.30\r\n2024-03-01,0.10\r\n"},
      // The month of the newest cycle adds that cycle's energy of the day.
      {Query(ArchiveRecord::Months), "month,energy_kwh\r\n2024-02,450.00\r\n2024-03,15.25\r\n"},
      {Query(ArchiveRecord::Samples),
       "time,power_w,irradiation_w_m2\r\n2024-03-01T00:00,1200,50\r\n2024-03-01T10:30,0,\r\n"},
      {Query(ArchiveRecord::Inverters),
       "inverter,power_w,today_kwh,year_kwh\r\n1,0,0.00,1234567.89\r\n2,12300,45.67,655.38\r\n"},
      {Query(ArchiveRecord::Minutes),
       "time,inverter,power_w\r\n2024-03-01T10:30,2,300\r\n2024-03-01T10:33,1,100\r\n2024-03-01T10:33,2,200\r\n"},
      {Query(ArchiveRecord::Cycles),
       "time,power_w,today_kwh,blocks\r\n2024-03-01T10:34,,,28\r\n2024-03-01T10:35,12300,5.25,30\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    EXPECT_EQ(Csv(*store, c.query), c.csv);
  }
  CsvQuery days = Query(ArchiveRecord::Days);
  // The lower bound is inclusive and works without an upper one: 1 March stays and 29 February
  // drops out.
  days.from = QDate(2024, 3, 1);
  EXPECT_EQ(Csv(*store, days), "date,energy_kwh\r\n2024-03-01,0.10\r\n");
  CsvQuery months = Query(ArchiveRecord::Months);
  // For months the bound is compared by month, and the month it falls in is still included.
  months.to = QDate(2024, 2, 1);
  EXPECT_EQ(Csv(*store, months), "month,energy_kwh\r\n2024-02,450.00\r\n");
  CsvQuery minutes = Query(ArchiveRecord::Minutes);
  minutes.inverter = 1;
  EXPECT_EQ(Csv(*store, minutes), "time,inverter,power_w\r\n2024-03-01T10:33,1,100\r\n");
  CsvQuery otherDay = Query(ArchiveRecord::Cycles);
  // A day without rows is no error: the export succeeds and holds the header line alone.
  otherDay.date = QDate(2024, 3, 2);
  EXPECT_EQ(Csv(*store, otherDay), "time,power_w,today_kwh,blocks\r\n");
}

TEST_P(ArchiveStoreSuite, WritingAgainChangesNothingAndCorrectionsOverwrite) {
  {
    auto store = Open();
    ASSERT_TRUE(store);
    Write(*store, Crafted());
  }
  auto store = Open();  // a fresh connection writes everything again
  ASSERT_TRUE(store);
  const std::string before = AllCsv(*store);
  // The row count is kept beside the CSV text because it covers the plant's rows as the store
  // counts them, and a repeated write must not raise it.
  const ArchiveInfo info = store->Info();
  ASSERT_EQ(info.plants.size(), 1u);
  Write(*store, Crafted());
  Write(*store, Crafted());
  EXPECT_EQ(AllCsv(*store), before);
  const ArchiveInfo again = store->Info();
  ASSERT_EQ(again.plants.size(), 1u);
  EXPECT_EQ(again.plants[0].rows, info.plants[0].rows);

  // A later value of the same key replaces the old one; a minute row keeps
  // the inverters the later sequence did not bring.
  ArchiveRecords later;
  later.days = {{{2024, 3, 1}, 7.5}};
  // The minute 10:33 already holds 100 for inverter 1 and 200 for inverter 2. Only inverter 2 is
  // sent again, so the merged row must read 100 and 900. Replacing the whole row would lose the
  // 100.
  later.minutes = {{At(10, 33), 2, 900}};
  Write(*store, later);
  EXPECT_EQ(Csv(*store, Query(ArchiveRecord::Days)), "date,energy_kwh\r\n2024-02-29,12.30\r\n2024-03-01,7.50\r\n");
  EXPECT_EQ(Csv(*store, Query(ArchiveRecord::Minutes)),
            "time,inverter,power_w\r\n2024-03-01T10:30,2,300\r\n2024-03-01T10:33,1,100\r\n2024-03-01T10:33,2,900\r\n");
}

// A batch is written as a few multi-row statements: rows past one
// statement's length, and keys that come twice (the later row wins, a minute
// row merges), land as writing each row on its own would leave them.
TEST_P(ArchiveStoreSuite, ABatchLandsAsItsRowsOneByOne) {
  ArchiveRecords batch;
  // 144 ten-minute samples fill one day. Indexes 0, 7, up to 140 have no irradiation, which makes
  // 21 gaps and leaves 123 measured values for the sum checked further down.
  for (int i = 0; i < 144; ++i)
    batch.samples.push_back({kDay, i, 100 * i, i % 7 == 0 ? std::nullopt : std::optional<std::int64_t>(3 * i)});
  // One sample on a second day shows that a batch may span days and that their sums are kept
  // apart.
  batch.samples.push_back({{2024, 3, 2}, 5, 42, 17});
  // 480 minutes with the ten inverters 1, 6, up to 46 give 4800 values, far more than the
  // hand-made rows hold, so the batch has to be split over several statements.
  for (int m = 0; m < 24 * 60; m += 3)
    for (int k = 1; k <= 48; k += 5) batch.minutes.push_back({At(m / 60, m % 60), k, 10 * m + k});
  batch.minutes.push_back({At(10, 30), 2, 777});   // same minute, an inverter it had
  batch.minutes.push_back({At(10, 30), 47, 555});  // same minute, one more inverter
  for (int m = 0; m < 600; ++m) batch.cycles.push_back({At(m / 60, m % 60), 20 * m, m * 0.01, 30});
  // The cycle of 00:00 comes a second time, now without power and energy. The later row wins as a
  // whole, so its empty values replace the earlier numbers.
  batch.cycles.push_back({At(0, 0), std::nullopt, std::nullopt, 12});
  // 1 March appears twice with 29 February between, so the duplicates are not neighbours. The
  // later 2.5 must win, which the days export below confirms as 2.50.
  batch.days = {{{2024, 3, 1}, 1.0}, {{2024, 2, 29}, 12.3}, {{2024, 3, 1}, 2.5}};
  batch.months = {{2024, 3, 10}, {2024, 3, 11}};
  batch.inverters = {{kDay, 2, 100, 1.0, 2.0}, {kDay, 2, 200, 3.0, 4.0}};
  batch.settings = {{kDay, {{538, 100}, {224, 291}}}, {kDay, {{538, 120}}}};

  auto batched = Open();
  ASSERT_TRUE(batched);
  QString error;
  ASSERT_TRUE(batched->WriteNew(QStringLiteral("plant"), batch, &error)) << error.toStdString();

  // The same rows one at a time, through a second plant of the same archive.
  const QString single = QStringLiteral("single");
  const auto one = [&](auto member, const auto& row) {
    // The member pointer selects which list of an otherwise empty ArchiveRecords gets the row.
    // Every call is a Write of its own, so no two rows can share a statement and the order of the
    // batch is kept, which decides between duplicate keys.
    ArchiveRecords r;
    (r.*member).push_back(row);
    Write(*batched, r, single);
  };
  for (const auto& row : batch.samples) one(&ArchiveRecords::samples, row);
  for (const auto& row : batch.minutes) one(&ArchiveRecords::minutes, row);
  for (const auto& row : batch.cycles) one(&ArchiveRecords::cycles, row);
  for (const auto& row : batch.days) one(&ArchiveRecords::days, row);
  for (const auto& row : batch.months) one(&ArchiveRecords::months, row);
  for (const auto& row : batch.inverters) one(&ArchiveRecords::inverters, row);
  for (const auto& row : batch.settings) one(&ArchiveRecords::settings, row);

  for (const QDate date : {QDate(2024, 3, 1), QDate(2024, 3, 2)})
    for (ArchiveRecord record : {ArchiveRecord::Days, ArchiveRecord::Months, ArchiveRecord::Samples,
                                 ArchiveRecord::Inverters, ArchiveRecord::Minutes, ArchiveRecord::Cycles}) {
      // Comparing the two plants needs no expected text: writing row by row serves as the
      // reference for the batch. The second date covers the lone sample of 2 March.
      CsvQuery q = Query(record);
      q.date = date;
      SCOPED_TRACE(int(record));
      EXPECT_EQ(Csv(*batched, q), Csv(*batched, q, single));
    }
  // The comparison above would also pass if both ways were wrong alike, so a few results are
  // pinned to literal values as well.
  EXPECT_EQ(Csv(*batched, Query(ArchiveRecord::Days)), "date,energy_kwh\r\n2024-02-29,12.30\r\n2024-03-01,2.50\r\n");
  CsvQuery minutes = Query(ArchiveRecord::Minutes);
  minutes.inverter = 2;
  EXPECT_NE(Csv(*batched, minutes).find("2024-03-01T10:30,2,777\r\n"), std::string::npos);
  // The day's irradiation sum follows the batch's samples.
  const auto sum = [&](const QString& plant) {
    // The sums have no CSV export among those used here, so day_sums is read directly. Rows whose
    // samples column is NULL are left out, which limits the result to days that have irradiation
    // samples.
    std::vector<QVariantList> rows;
    QString why;
    EXPECT_TRUE(batched->Connection().Execute({{QStringLiteral("SELECT day, samples, sum_w_m2 FROM day_sums "
                                                  "WHERE " ARCHIVE_PLANT_IS " AND samples IS NOT NULL ORDER BY day"), {plant}}},
                                 &rows, &why))
        << why.toStdString();
    std::string out;
    for (const QVariantList& r : rows) out += r[0].toString().toStdString() + " " + r[1].toString().toStdString() + " " + r[2].toString().toStdString() + ";";
    return out;
  };
  long long expected = 0;
  // The sum must skip the gaps just as the archive does: 0 to 143 add up to 10296, the multiples
  // of 7 among them to 1470, and three times the difference is 26478. The expected text for the
  // day is therefore "2024-03-01 123 26478".
  for (int i = 0; i < 144; ++i) expected += i % 7 == 0 ? 0 : 3 * i;
  EXPECT_EQ(sum(QStringLiteral("plant")), "2024-03-01 123 " + std::to_string(expected) + ";2024-03-02 1 17;");
  EXPECT_EQ(sum(single), sum(QStringLiteral("plant")));

  // Filling days that are archived already: their rows are updated, not refused.
  CsvQuery samples = Query(ArchiveRecord::Samples);
  // Taken before the repeat, so the comparison shows that writing the same batch again through
  // WriteNew leaves the samples as they were.
  const std::string before = Csv(*batched, samples);
  ASSERT_TRUE(batched->WriteNew(QStringLiteral("plant"), batch, &error)) << error.toStdString();
  EXPECT_EQ(Csv(*batched, samples), before);
  ArchiveRecords again;
  // Index 1 is 00:10, a key the batch has already written, so its values must change to 4321 and
  // 99.
  again.samples = {{kDay, 1, 4321, 99}};
  // Adds inverter 3 to a minute that exists. The 777 of inverter 2 has to stay, so WriteNew must
  // merge minute rows even when the day is not new.
  again.minutes = {{At(10, 30), 3, 888}};
  ASSERT_TRUE(batched->WriteNew(QStringLiteral("plant"), again, &error)) << error.toStdString();
  EXPECT_NE(Csv(*batched, samples).find("2024-03-01T00:10,4321,99\r\n"), std::string::npos);
  EXPECT_NE(Csv(*batched, minutes).find("2024-03-01T10:30,2,777\r\n"), std::string::npos);
}

namespace {
// The tables of an archive of version 3, as that version made them: the
// plant by name in every row, dates and times as text.
const char* const kVersion3Tables[] = {
    "CREATE TABLE archive_schema (version INTEGER NOT NULL)",
    "CREATE TABLE plants (plant TEXT NOT NULL PRIMARY KEY)",
    "CREATE TABLE samples (plant TEXT NOT NULL, day TEXT NOT NULL, idx INTEGER NOT NULL, power_w BIGINT NOT NULL, "
    "irradiation_w_m2 BIGINT, PRIMARY KEY (plant, day, idx))",
    "CREATE TABLE days (plant TEXT NOT NULL, day TEXT NOT NULL, energy_wh BIGINT NOT NULL, PRIMARY KEY (plant, day))",
    "CREATE TABLE months (plant TEXT NOT NULL, month TEXT NOT NULL, energy_wh BIGINT NOT NULL, "
    "PRIMARY KEY (plant, month))",
    "CREATE TABLE inverters (plant TEXT NOT NULL, day TEXT NOT NULL, inverter INTEGER NOT NULL, "
    "power_w BIGINT NOT NULL, today_wh BIGINT NOT NULL, year_wh BIGINT NOT NULL, PRIMARY KEY (plant, day, inverter))",
    "CREATE TABLE cycles (plant TEXT NOT NULL, stamp TEXT NOT NULL, power_w BIGINT, today_wh BIGINT, "
    "blocks INTEGER NOT NULL, PRIMARY KEY (plant, stamp))",
    "CREATE TABLE settings (plant TEXT NOT NULL, day TEXT NOT NULL, word INTEGER NOT NULL, value BIGINT NOT NULL, "
    "PRIMARY KEY (plant, day, word))",
    "CREATE TABLE irradiation_days (plant TEXT NOT NULL, day TEXT NOT NULL, samples INTEGER NOT NULL, "
    "sum_w_m2 BIGINT, PRIMARY KEY (plant, day))",
    "CREATE TABLE alerts (plant TEXT NOT NULL, stamp TEXT NOT NULL, subject TEXT NOT NULL, problem INTEGER NOT NULL, "
    "PRIMARY KEY (plant, stamp, subject))",
    "CREATE TABLE outgoing (plant TEXT NOT NULL, id TEXT NOT NULL, channel TEXT NOT NULL, created_ms BIGINT NOT NULL, "
    "subject TEXT NOT NULL, body TEXT NOT NULL, urgent INTEGER NOT NULL, tags TEXT NOT NULL, "
    "attachment_name TEXT NOT NULL, attachment TEXT NOT NULL, attempts INTEGER NOT NULL, next_try_ms BIGINT NOT NULL, "
    "PRIMARY KEY (plant, id, channel))",
    "CREATE TABLE reported_problems (plant TEXT NOT NULL, problem TEXT NOT NULL, reported INTEGER NOT NULL, "
    "sent_at_ms BIGINT, PRIMARY KEY (plant, problem))",
};

// The version-3 columns of each table after its plant; "day" and "stamp" are read as text.
const std::vector<std::pair<const char*, std::vector<const char*>>> kVersion3Columns = {
    {"samples", {"day", "idx", "power_w", "irradiation_w_m2"}},
    {"days", {"day", "energy_wh"}},
    {"months", {"month", "energy_wh"}},
    {"inverters", {"day", "inverter", "power_w", "today_wh", "year_wh"}},
    {"minutes", {"stamp"}},
    {"cycles", {"stamp", "power_w", "today_wh", "blocks"}},
    {"settings", {"day", "word", "value"}},
    {"irradiation_days", {"day", "samples", "sum_w_m2"}},
    {"alerts", {"stamp", "subject", "problem"}},
    {"outgoing", {"id", "channel", "created_ms", "subject", "body", "urgent", "tags", "attachment_name", "attachment",
                  "attempts", "next_try_ms"}},
    {"reported_problems", {"problem", "reported", "sent_at_ms"}},
};

std::vector<const char*> ColumnsOf(const std::vector<const char*>& listed, const std::string& table) {
  std::vector<const char*> columns = listed;
  // The returned pointers point into these strings, so they must outlive the call, hence static.
  // The vector is filled once, before the first pointer is taken, and never grows again. Growing
  // it could move the strings and leave earlier pointers dangling.
  static std::vector<std::string> powers;
  if (table == "minutes") {
    if (powers.empty())
      for (int k = 1; k <= kArchiveInverters; ++k) powers.push_back("p" + std::to_string(k));
    for (const std::string& p : powers) columns.push_back(p.c_str());
  }
  return columns;
}

// A plain connection to an archive's database that neither creates nor upgrades anything.
QSqlDatabase RawDatabase(const QString& target, const QString& name) {
  // A target is either a PostgreSQL URL or the path of an SQLite file, and the scheme tells them
  // apart. Qt keeps the connection registered under the given name, so the caller must remove it
  // by that name once its own copies are gone.
  if (!target.startsWith(QLatin1String("postgresql://"))) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(target);
    return db;
  }
  const QUrl url(target);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
  db.setHostName(url.host());
  db.setPort(url.port());
  db.setUserName(url.userName());
  // The path of the URL starts with a slash: "/name" has to become "name" to be a database name.
  db.setDatabaseName(url.path().mid(1));
  return db;
}
}  // namespace

// A filled archive of version 3, of either kind, is brought to the plant ids,
// typed columns and monthly partitions by its owner's next start, and every
// CSV of every day and every waiting message reads as before.
TEST_P(ArchiveStoreSuite, Version3ArchiveUpgradesWithEveryCsvUnchanged) {
  const QStringList plants{QStringLiteral("plant"), QStringLiteral("sim")};
  // Gathers what must survive the upgrade into one string: CSV for both plants, the waiting
  // messages and the reported problems. It is run on the new archive and later on the upgraded
  // one, and the two strings are compared.
  const auto everything = [&](ArchiveStore& store) {
    std::string all;
    for (const QString& plant : plants) {
      CsvQuery whole = Query(ArchiveRecord::Days);
      // Without a date, and with no bounds set, days and months are exported in full.
      whole.date.reset();
      all += Csv(store, whole, plant);
      whole.record = ArchiveRecord::Months;
      all += Csv(store, whole, plant);
      // The days are asked from the store, not listed by hand, and their dates go into the text
      // too. A day that the upgrade lost or added therefore shows up even if its exports were
      // empty.
      for (const QDate& day : store.DaysWithData(plant, QDate(2000, 1, 1), QDate(2100, 1, 1))) {
        all += day.toString(Qt::ISODate).toStdString() + "\n";
        for (ArchiveRecord r : {ArchiveRecord::Samples, ArchiveRecord::Inverters, ArchiveRecord::Minutes,
                                ArchiveRecord::Cycles}) {
          CsvQuery q = Query(r);
          q.date = day;
          all += Csv(store, q, plant);
        }
      }
      QString error;
      const auto waiting = OutgoingMessages(store, plant).All(&error);
      // EXPECT does not stop the lambda, so value_or supplies an empty list when the read fails.
      // The -1 further down likewise stands for a problem without a sent time.
      EXPECT_TRUE(waiting) << error.toStdString();
      for (const OutgoingMessage& m : waiting.value_or(std::vector<OutgoingMessage>{}))
        all += (m.id + m.channel + m.subject + m.body + m.tags + QString::number(m.createdMs)).toStdString() +
               m.attachment.toStdString();
      const auto told = OutgoingMessages(store, plant).Reported(&error);
      for (const auto& [problem, state] : told.value_or(std::map<QString, ReportedState>{}))
        all += problem.toStdString() + std::to_string(state.problem) + std::to_string(state.sentAtMs.value_or(-1));
    }
    return all;
  };

  std::string before;
  std::vector<std::pair<std::string, std::vector<QVariantList>>> oldRows;
  {
    auto store = Open();
    ASSERT_TRUE(store);
    Write(*store, Crafted());
    QString error;
    ASSERT_TRUE(FillArchive(*store, QStringLiteral("sim"), PlantConfig{}, LoggerTime{2024, 1, 30, 0, 0, 0},
                            LoggerTime{2024, 2, 1, 0, 0, 0}, &error))
        << error.toStdString();
    // The message carries what a copy could damage: an umlaut, a CRLF and binary data. The
    // attachment contains a zero byte, so its length of 6 is given explicitly. Without it the
    // array would end after the first four bytes.
    OutgoingMessage m{QStringLiteral("m1"), QStringLiteral("mail"), 1700000000123, QStringLiteral("Störung"),
                      QStringLiteral("Wechselrichter 3\r\n"), true, QStringLiteral("warning"),
                      QStringLiteral("tag.png"), QByteArray("\x89PNG\0\x01", 6), 2, 1700000060000};
    ASSERT_TRUE(OutgoingMessages(*store, QStringLiteral("plant"))
                    .Keep({m}, std::pair{QStringLiteral("inverter_3"), ReportedState{true, 1700000000123}}, &error))
        << error.toStdString();
    before = everything(*store);
    // Guards against a comparison of two texts that both lack the simulated plant.
    ASSERT_NE(before.find("2024-01-31T12:00"), std::string::npos);  // the simulated days are in it

    // The same rows as version 3 held them.
    std::vector<QVariantList> rows;
    ASSERT_TRUE(store->Connection().Execute({{QStringLiteral("SELECT plant FROM plants"), {}}}, &rows, &error));
    oldRows.push_back({"plants", rows});
    for (const auto& [table, listed] : kVersion3Columns) {
      // Version 3 had the plant's name in its rows where the current tables have plant_id, so the
      // name is joined back in and always comes first. Columns called day and stamp are cast to
      // text because version 3 stored them as text.
      QStringList select{QStringLiteral("p.plant")};
      for (const char* c : ColumnsOf(listed, table))
        select << (QLatin1String(c) == QLatin1String("day") || QLatin1String(c) == QLatin1String("stamp")
                       ? QStringLiteral("CAST(t.%1 AS TEXT)").arg(QLatin1String(c))
                       : QStringLiteral("t.%1").arg(QLatin1String(c)));
      // Version 3 kept the irradiation sums in a table of their own.
      const QString from = table == std::string("irradiation_days")
                               ? QStringLiteral("day_sums t JOIN plants p ON p.id = t.plant_id WHERE t.samples IS NOT NULL")
                               : QStringLiteral("%1 t JOIN plants p ON p.id = t.plant_id").arg(QLatin1String(table));
      ASSERT_TRUE(store->Connection().Execute({{QStringLiteral("SELECT %1 FROM %2").arg(select.join(QStringLiteral(", ")), from),
                                   {}}},
                                 &rows, &error))
          << error.toStdString();
      // The stamp is element 1 because the plant's name is element 0. It passes through StampKey
      // so that the old table receives it in the form of a key and not in the text form the
      // database's cast gives.
      const bool stampFirst = QLatin1String(listed.front()) == QLatin1String("stamp");
      for (QVariantList& r : rows)
        if (stampFirst) r[1] = StampKey(r[1].toString());
      oldRows.push_back({table, rows});
    }
  }

  // A fresh database of the same kind, filled as version 3.
  const QString old = GetParam().postgres ? server_->NewDatabase() : dir_.filePath(QStringLiteral("old.sqlite"));
  {
    // The current store would create the current schema, so the old one has to be built over a
    // plain connection.
    QSqlDatabase db = RawDatabase(old, QStringLiteral("version-3"));
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    QSqlQuery q(db);
    QStringList tables;
    for (const char* sql : kVersion3Tables) tables << QLatin1String(sql);
    // The minutes table is missing from the list above because its inverter columns are generated,
    // one for each number.
    tables << QStringLiteral("CREATE TABLE minutes (plant TEXT NOT NULL, stamp TEXT NOT NULL, %1, PRIMARY KEY (plant, stamp))")
                  .arg(MinuteColumns(QStringLiteral("p%1 BIGINT")));
    for (const QString& sql : tables) ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO archive_schema (version) VALUES (3)")));
    // A single transaction around the copy spares a commit for each of the more than 2000 rows.
    ASSERT_TRUE(db.transaction());
    std::size_t copied = 0;
    for (const auto& [table, rows] : oldRows) {
      if (rows.empty()) continue;
      // Values are bound by position, so the columns must be listed in the order in which they
      // were selected: the plant, then those of kVersion3Columns. The plants table has no entry
      // there and keeps this one column.
      QStringList columns{QStringLiteral("plant")};
      for (const auto& [t, listed] : kVersion3Columns)
        if (t == table)
          for (const char* c : ColumnsOf(listed, table)) columns << QLatin1String(c);
      ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(QString::fromStdString(table), columns.join(QStringLiteral(", ")),
                                     QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")))))
          << q.lastError().text().toStdString();
      for (const QVariantList& r : rows) {
        for (int i = 0; i < r.size(); ++i) q.bindValue(i, r[i]);
        ASSERT_TRUE(q.exec()) << table << ": " << q.lastError().text().toStdString();
        ++copied;
      }
    }
    ASSERT_TRUE(db.commit());
    // If the fill or the copy had produced next to nothing, the comparison after the upgrade would
    // prove little.
    EXPECT_GT(copied, 2000u);
    // The query is finished and the connection closed inside this block, and both objects end with
    // it. Qt wants no query or connection object left in use when removeDatabase is called for
    // that name.
    q.finish();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("version-3"));

  // From here on Open works on the old archive instead of the one the rows came from.
  target_ = old;
  {
    // Read-only, an old archive is refused with what to do.
    QString error;
    EXPECT_FALSE(ArchiveStore::Open(target_, true, &error));
    EXPECT_NE(error.indexOf(QStringLiteral("init")), -1) << error.toStdString();
  }
  // This open may write, so it carries out the upgrade before it returns the store.
  auto store = Open();
  ASSERT_TRUE(store);
  EXPECT_EQ(everything(*store), before);
  std::vector<QVariantList> rows;
  QString error;
  ASSERT_TRUE(store->Connection().Execute({{QStringLiteral("SELECT MAX(version) FROM archive_schema"), {}}}, &rows, &error))
      << error.toStdString();
  // The highest version counts, so the check holds whether the upgrade updates the row or adds
  // another.
  EXPECT_EQ(rows.at(0).at(0).toInt(), kArchiveSchemaVersion);
  if (GetParam().postgres) {
    ASSERT_TRUE(store->Connection().Execute({{QStringLiteral("SELECT relkind FROM pg_class WHERE relname = 'samples'"), {}}}, &rows,
                               &error));
    // PostgreSQL marks a partitioned table with relkind "p". An ordinary table would have "r", so
    // this shows that samples was really converted.
    EXPECT_EQ(rows.at(0).at(0).toString(), QStringLiteral("p"));
    ASSERT_TRUE(store->Connection().Execute({{QStringLiteral("SELECT relkind FROM pg_class WHERE relname = 'day_sums_fleet'"), {}}},
                               &rows, &error));
    EXPECT_EQ(rows.size(), 1u);
  }
  // The owner goes on writing, also into a month no partition was made for.
  ArchiveRecords later;
  // Index 60 is minute 600 and must read as 10:00. On PostgreSQL a row without a matching
  // partition would be refused, so the write depends on the store providing one for July 2031.
  later.samples = {{{2031, 7, 4}, 60, 4200, 700}};
  later.minutes = {{{{2031, 7, 4}, 10, 0}, 1, 4100}};
  Write(*store, later);
  CsvQuery q = Query(ArchiveRecord::Samples);
  q.date = QDate(2031, 7, 4);
  EXPECT_EQ(Csv(*store, q), "time,power_w,irradiation_w_m2\r\n2031-07-04T10:00,4200,700\r\n");
}

// An archive of version 6 gains the fleet's index at its owner's next start,
// every row as it was.
TEST_P(ArchiveStoreSuite, Version6ArchiveGainsTheFleetIndex) {
  std::string before;
  {
    auto store = Open();
    ASSERT_TRUE(store);
    Write(*store, Crafted());
    before = AllCsv(*store);
    QString error;
    // Turns a current archive back into one of version 6: the index goes and the version is set
    // back. IF EXISTS lets the same statement pass on a back-end that has no such index.
    ASSERT_TRUE(store->Connection().Execute({{QStringLiteral("DROP INDEX IF EXISTS day_sums_fleet"), {}},
                                {QStringLiteral("UPDATE archive_schema SET version = 6"), {}}},
                               nullptr, &error))
        << error.toStdString();
  }
  QString error;
  // A read-only open cannot add the index, so it has to fail and name init in its message. It runs
  // before the writing open, which would raise the version.
  EXPECT_FALSE(ArchiveStore::Open(target_, true, &error));
  EXPECT_NE(error.indexOf(QStringLiteral("init")), -1) << error.toStdString();
  auto store = Open();
  ASSERT_TRUE(store);
  EXPECT_EQ(AllCsv(*store), before);
  std::vector<QVariantList> rows;
  ASSERT_TRUE(store->Connection().Execute({{QStringLiteral("SELECT MAX(version) FROM archive_schema"), {}}}, &rows, &error));
  EXPECT_EQ(rows.at(0).at(0).toInt(), kArchiveSchemaVersion);
  if (GetParam().postgres) {
    ASSERT_TRUE(store->Connection().Execute({{QStringLiteral("SELECT 1 FROM pg_indexes WHERE indexname = 'day_sums_fleet'"), {}}},
                               &rows, &error));
    EXPECT_EQ(rows.size(), 1u);
  }
}

TEST_P(ArchiveStoreSuite, PlantsAreKeptApartAndNamesChecked) {
  auto store = Open();
  ASSERT_TRUE(store);
  Write(*store, Crafted(), QStringLiteral("roof-A"));
  EXPECT_TRUE(store->HasPlant(QStringLiteral("roof-A")));
  EXPECT_FALSE(store->HasPlant(QStringLiteral("plant")));
  std::string csv;
  QString error;
  // A plant the archive does not know is an error with a message, unlike a known plant on a day
  // without rows, which gives just the header.
  EXPECT_FALSE(store->ExportCsv(QStringLiteral("plant"), Query(ArchiveRecord::Days), csv, &error));
  EXPECT_FALSE(error.isEmpty());
  for (const QString& bad : {QStringLiteral(""), QStringLiteral("a b"), QStringLiteral("x'; DROP TABLE days; --"),
                            QString(33, QLatin1Char('a'))}) {
    // An empty name, one with a space, one with quotes and one of 33 letters are refused by Write
    // itself. The HasPlant check shows that the refusal leaves no plant behind.
    EXPECT_FALSE(store->Write(bad, Crafted(), &error)) << bad.toStdString();
    EXPECT_FALSE(store->HasPlant(bad));
  }
  const ArchiveInfo info = store->Info();
  ASSERT_EQ(info.plants.size(), 1u);
  EXPECT_EQ(info.plants[0].name, QStringLiteral("roof-A"));
  EXPECT_EQ(info.plants[0].first, QDate(2024, 2, 29));  // the daily table's day counts too
  EXPECT_EQ(info.plants[0].last, QDate(2024, 3, 1));
  EXPECT_GT(info.sizeBytes, 0);
  // 29 February is missing here although Info counts it above: a day known just by its energy in
  // the daily table is not listed as a day with data.
  EXPECT_EQ(store->DaysWithData(QStringLiteral("roof-A"), QDate(2024, 1, 1), QDate(2024, 12, 31)),
            std::vector<QDate>{QDate(2024, 3, 1)});
}

// Blocks missed in a sequence write nothing of theirs; older rows stay until
// the next full sequence brings them.
TEST_P(ArchiveStoreSuite, MissedBlocksLeaveOlderRows) {
  auto store = Open();
  ASSERT_TRUE(store);
  PlantDataImage image = SimImage({2024, 6, 20, 12, 5});
  Write(*store, RecordsOfSequence(image, AllBlocks()));
  CsvQuery q = Query(ArchiveRecord::Samples);
  q.date = QDate(2024, 6, 20);
  CsvQuery inverters = Query(ArchiveRecord::Inverters);
  inverters.date = q.date;
  const std::string first = Csv(*store, q), firstInverters = Csv(*store, inverters);

  // Everything changes, but blocks 6..10 (the power series) and 3 are missed.
  for (auto& w : image.Area16) w = std::uint16_t(w + 1);
  for (auto& w : image.Area32) w += 1;
  // The loops above also raised the words of the clock. These five set it to day 20, month 6, year
  // 124, hour 12 and minute 6, which the cycle below shows as 2024-06-20T12:06. Without them the
  // sequence would not belong to the day under test.
  image.SetWord(2, 13, 20);
  image.SetWord(2, 14, 6);
  image.SetWord(2, 15, 124);
  image.SetWord(2, 16, 12);
  image.SetWord(2, 17, 6);
  std::bitset<32> partial = AllBlocks();
  for (int b : {3, 6, 7, 8, 9, 10}) partial.reset(std::size_t(b));
  Write(*store, RecordsOfSequence(image, partial));
  EXPECT_EQ(Csv(*store, q), first);  // nothing of the power series was received
  EXPECT_EQ(Csv(*store, inverters), firstInverters);  // nor block 3
  CsvQuery cycles = Query(ArchiveRecord::Cycles);
  cycles.date = QDate(2024, 6, 20);
  // The partial sequence still leaves a cycle row of its own, one minute after the first. Power
  // and energy are empty because blocks were missed, and the values of 12:05 are not carried over.
  EXPECT_NE(Csv(*store, cycles).find("2024-06-20T12:06,,,24\r\n"), std::string::npos);

  // The same image with the full set of blocks now changes both exports, which proves that the
  // missing blocks kept the old rows, not equal values.
  Write(*store, RecordsOfSequence(image, AllBlocks()));
  EXPECT_NE(Csv(*store, q), first);
  EXPECT_NE(Csv(*store, inverters), firstInverters);
}

TEST_P(ArchiveStoreSuite, TwoWritersAtOnceBothSucceed) {
  // Both threads only count their failures here, and the main thread checks the total after the
  // joins.
  std::atomic<int> failures{0};
  const auto writer = [&](const QString& plant, int hourOffset) {
    QString error;
    // Each thread opens its own store, since Qt allows a database connection to be used just in
    // the thread that created it. The target is still empty, so the two may also meet while the
    // tables are being created.
    auto store = ArchiveStore::Open(target_, false, &error);
    if (!store) {
      ++failures;
      return;
    }
    for (int i = 0; i < 20; ++i) {
      const PlantDataImage image = SimImage({2024, 6, 20, 8 + hourOffset, i});
      if (!store->Write(plant, RecordsOfSequence(image, AllBlocks()), &error)) ++failures;
    }
  };
  // The writers use different plants and hours, 08:00 to 08:19 and 09:00 to 09:19, but the same
  // tables, so they compete for the database and not for the same rows.
  std::thread a(writer, QStringLiteral("east"), 0), b(writer, QStringLiteral("west"), 1);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  auto store = Open(true);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Info().plants.size(), 2u);
  CsvQuery cycles = Query(ArchiveRecord::Cycles);
  cycles.date = QDate(2024, 6, 20);
  const std::string csv = Csv(*store, cycles, QStringLiteral("west"));
  // 20 cycles and the header line make 21 line ends.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 21);
}

// The words of a past day come back as the logger sent them at the day's last cycle.
TEST_P(ArchiveStoreSuite, RebuildsThePastDaysWords) {
  auto store = Open();
  ASSERT_TRUE(store);
  const PlantDataImage image = SimImage({2024, 3, 1, 17, 44}, 48);
  Write(*store, RecordsOfSequence(image, AllBlocks()));
  QString error;
  const auto rebuilt = store->RebuildDay(QStringLiteral("plant"), QDate(2024, 3, 1), &error);
  ASSERT_TRUE(rebuilt) << error.toStdString();
  for (int w : {12, 13, 14, 15, 16, 17, 24}) EXPECT_EQ(rebuilt->Word(2, w), image.Word(2, w)) << "block 2 word " << w;
  for (int w : {75, 81, 85}) EXPECT_EQ(rebuilt->Word(3, w), image.Word(3, w)) << "block 3 word " << w;
  for (int w : {1, 2, 13, 20, 35, 36, 37, 38, 42, 45}) EXPECT_EQ(rebuilt->Word(5, w), image.Word(5, w)) << w;
  for (int k = 1; k <= 48; ++k) {
    EXPECT_EQ(rebuilt->Slot32(PlantLayout::CounterPowerSlot(k)), image.Slot32(PlantLayout::CounterPowerSlot(k))) << k;
    EXPECT_EQ(rebuilt->Slot32(PlantLayout::CounterDayEnergySlot(k)), image.Slot32(PlantLayout::CounterDayEnergySlot(k))) << k;
    EXPECT_EQ(rebuilt->Linear16(PlantLayout::CounterYearEnergyHigh(k) + 1), image.Linear16(PlantLayout::CounterYearEnergyHigh(k) + 1)) << k;
  }
  // ASSERT stops at the first difference, where EXPECT could report up to 960 of them.
  for (int i = 0; i < 960; ++i) ASSERT_EQ(rebuilt->Linear16B(i), image.Linear16B(i)) << i;
  // Day slots: today in slot 2, yesterday in 1, the day before in 0.
  const int ring = int(image.Word(5, 24) > 2 ? 0 : image.Word(5, 24));
  for (int back = 0; back < 3; ++back)
    for (int i = 0; i <= (back == 0 ? 106 : 143); ++i) {
      // The logger's slots form a ring, while the rebuilt image has a fixed order. Adding 3 keeps
      // the left side of the remainder from going negative: with ring 0, yesterday is (0 + 3 - 1)
      // % 3 = 2 in the original and slot 1 in the rebuilt image.
      const int from = (ring + 3 - back) % 3, to = 2 - back;
      ASSERT_EQ(rebuilt->Linear16(100 + 144 * to + i), image.Linear16(100 + 144 * from + i)) << back << " " << i;
      ASSERT_EQ(rebuilt->Linear16(533 + 144 * to + i), image.Linear16(533 + 144 * from + i)) << back << " " << i;
    }
  for (int e = 0; e <= 60; ++e) EXPECT_EQ(rebuilt->Linear16(967 + e), image.Linear16(967 + e)) << e;
  for (long e = 0; e < long(image.Word(2, 24)); ++e) EXPECT_EQ(rebuilt->Linear16(1333 + e), image.Linear16(1333 + e)) << e;

  // No sequence was written for 5 March, so the rebuild must fail with a message and not return an
  // empty image.
  EXPECT_FALSE(store->RebuildDay(QStringLiteral("plant"), QDate(2024, 3, 5), &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_P(ArchiveStoreSuite, SiteIsStoredReplacedAndCheckedOnTheWayOut) {
  const PlantSite kMunich{48.1, 11.6, 520, 30, 180, QStringLiteral("Europe/Berlin"), false};
  QString error;
  const auto store = Open();
  ASSERT_TRUE(store);
  // The result has two levels: the outer one tells whether the read succeeded, the inner one
  // whether a site is stored. An unknown plant is a successful read without a site.
  auto site = ReadPlantSite(*store, QStringLiteral("roof"), &error);
  ASSERT_TRUE(site) << error.toStdString();
  EXPECT_FALSE(*site);

  ASSERT_TRUE(WritePlantSite(*store, QStringLiteral("roof"), kMunich, &error)) << error.toStdString();
  // Writing a site is enough to make the plant known, even without a single sequence.
  EXPECT_TRUE(store->HasPlant(QStringLiteral("roof")));
  PlantSite moved = kMunich;
  moved.tiltDeg = 15;
  moved.loggerDst = true;
  ASSERT_TRUE(WritePlantSite(*store, QStringLiteral("roof"), moved, &error)) << error.toStdString();
  site = ReadPlantSite(*store, QStringLiteral("roof"), &error);
  // Both levels are checked before the double dereference below, which needs an outer and an inner
  // value.
  ASSERT_TRUE(site && *site);
  EXPECT_EQ(**site, moved);
  EXPECT_FALSE(WritePlantSite(*store, QStringLiteral("roof"), PlantSite{}, &error));  // no zone

  // A row edited by hand is refused, not used.
  ASSERT_TRUE(store->Connection().Run(QStringLiteral("UPDATE sites SET latitude_deg = 123")).isActive());
  // The direct UPDATE goes around the check in WritePlantSite, so the reading side has to refuse
  // the latitude of 123 on its own. The message names the option that sets the value.
  EXPECT_FALSE(ReadPlantSite(*store, QStringLiteral("roof"), &error));
  EXPECT_TRUE(error.contains(QLatin1String("--lat"))) << error.toStdString();
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ArchiveStoreSuite,
                         ::testing::Values(Backend{"SQLite", false}, Backend{"PostgreSQL", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveSchemaText, IntegerArraysReadAsPostgresWritesThem) {
  using Values = std::vector<std::optional<qlonglong>>;
  // An empty array is a valid, empty list and differs from nullopt, which stands for text that
  // cannot be read. A NULL inside the braces is a nullopt element of a valid list. Numbers one
  // past either end of the 64-bit range are refused, not wrapped or clamped, and so are stray
  // commas, spaces and missing braces.
  const struct {
    const char* text;
    std::optional<Values> values;
  } cases[] = {
      {"{}", Values{}},
      {"{7}", Values{7}},
      {"{1,NULL,-3}", Values{1, std::nullopt, -3}},
      {"{NULL}", Values{std::nullopt}},
      {"{-9223372036854775808,9223372036854775807}", Values{std::numeric_limits<qlonglong>::min(), 9223372036854775807LL}},
      {"{9223372036854775808}", std::nullopt},
      {"{-9223372036854775809}", std::nullopt},
      {"{99999999999999999999}", std::nullopt},
      {"", std::nullopt},
      {"{", std::nullopt},
      {"{1,}", std::nullopt},
      {"{,1}", std::nullopt},
      {"{1 ,2}", std::nullopt},
      {"{NULLX}", std::nullopt},
      {"{-}", std::nullopt},
      {"1,2", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IntegerArray(QString::fromLatin1(c.text)), c.values);
  }
}
