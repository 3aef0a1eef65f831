// An SQLite archive under faults: a file that is not writable, locked by
// another writer, truncated or not a database, and a writer killed mid-write.
// None of them may lose what is already archived or pass for success.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QTemporaryDir>

#include "ArchiveStore.h"
#include "SimClock.h"
#include "SimPlant.h"

namespace {
const QString kHelper = QStringLiteral(QUORVAN_BIN_DIR "/quorvan-archive-write-helper");

// Blocks count from 1, so bit 0 stays clear.
std::bitset<32> AllBlocks() {
  std::bitset<32> b;
  for (int i = 1; i <= 31; ++i) b.set(std::size_t(i));
  return b;
}

// The minute sets the logger clock and thereby the key of the cycle row, so calls with different
// minutes add rows instead of replacing one.
ArchiveRecords Sequence(int minute) {
  PlantConfig config;
  config.counters = 48;
  SimPlant plant(config);
  PlantDataImage image;
  plant.Fill(MinuteNumber({2024, 6, 20, 12, minute}), image);
  return RecordsOfSequence(image, AllBlocks());
}

// Opens the archive read-only and exports the cycles of the day that Sequence() uses. A failure
// comes back as text, so a comparison with archived_ fails and shows the reason.
std::string Cycles(const QString& file) {
  QString error;
  auto store = ArchiveStore::Open(file, true, &error);
  if (!store) return "cannot open: " + error.toStdString();
  CsvQuery q;
  q.record = ArchiveRecord::Cycles;
  q.date = QDate(2024, 6, 20);
  std::string csv;
  if (!store->ExportCsv(QStringLiteral("plant"), q, csv, &error)) return "cannot read: " + error.toStdString();
  return csv;
}

// A file that can't be opened gives the same empty array as an empty file.
QByteArray Contents(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class ArchiveFault : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.filePath(QStringLiteral("archive.sqlite"));
    QString error;
    auto store = ArchiveStore::Open(file_, false, &error);
    ASSERT_TRUE(store) << error.toStdString();
    for (int m = 0; m < 3; ++m) ASSERT_TRUE(store->Write(QStringLiteral("plant"), Sequence(m), &error));
    archived_ = Cycles(file_);
    // One heading line and one row for each of the three sequences.
    ASSERT_EQ(std::count(archived_.begin(), archived_.end(), '\n'), 4);
  }
  QTemporaryDir dir_;
  QString file_;
  std::string archived_;
};

TEST_F(ArchiveFault, FileThatCannotBeWritten) {
  // Root may write any file, so the writer runs as user nobody then.
  QStringList command{kHelper, QStringLiteral("once"), file_};
  if (::geteuid() == 0) {
    // QTemporaryDir makes a directory that only its owner can enter. With 0755 nobody can reach
    // the file but can neither write it nor create a journal beside it, so the failure comes from
    // writing and not from a missing path.
    ASSERT_EQ(::chmod(dir_.path().toLocal8Bit().constData(), 0755), 0);
    command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")} + command;
  } else {
    ASSERT_EQ(::chmod(file_.toLocal8Bit().constData(), 0444), 0);
  }
  QProcess p;
  // start() takes the argument list by reference, so it sees the list after takeFirst() has
  // removed the program, in whichever order the two arguments are evaluated.
  p.start(command.takeFirst(), command);
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_FALSE(p.readAllStandardError().trimmed().isEmpty());
  // Read back through a fresh connection: the refused write has changed no archived row.
  EXPECT_EQ(Cycles(file_), archived_);
}

TEST_F(ArchiveFault, LockedByAnotherWriter) {
  QString error;
  auto store = ArchiveStore::Open(file_, false, &error);
  ASSERT_TRUE(store) << error.toStdString();
  {
    // Both handles live in this inner block because removeDatabase() needs every QSqlDatabase and
    // QSqlQuery of the connection gone first.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-writer"));
    other.setDatabaseName(file_);
    ASSERT_TRUE(other.open());
    QSqlQuery lock(other);
    // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first statement
    // that needs it. It is held until the COMMIT below.
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    EXPECT_FALSE(store->Write(QStringLiteral("plant"), Sequence(10), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("gesperrt"))) << error.toStdString();
    ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));
    other.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("other-writer"));
  // The store that was refused is used again without reopening: a lock is a passing fault and must
  // not spoil the connection.
  ASSERT_TRUE(store->Write(QStringLiteral("plant"), Sequence(10), &error)) << error.toStdString();
  const std::string after = Cycles(file_);
  // Minute 10 sorts after minutes 0 to 2, so the earlier export must be an exact prefix of the new
  // one.
  EXPECT_EQ(after.substr(0, archived_.size()), archived_);
  EXPECT_NE(after.find("2024-06-20T12:10"), std::string::npos);
}

struct Damage {
  const char* name;
  bool truncate;  // else overwrite with text
};
class ArchiveDamage : public ArchiveFault, public ::testing::WithParamInterface<Damage> {};

TEST_P(ArchiveDamage, ReportedNeverReplaced) {
  {
    // The file object closes at the end of this block, which flushes the damage to disk before
    // Contents() takes its copy.
    QFile f(file_);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    if (GetParam().truncate) {
      // Half a file still begins with a valid SQLite header, so opening may succeed and the fault
      // show only on writing or reading. That is why both are tried below.
      ASSERT_TRUE(f.resize(f.size() / 2));
    } else {
      ASSERT_TRUE(f.resize(0));
      // 28 bytes repeated 200 times give 5600 bytes of text without an SQLite header.
      f.write(QByteArray("date;energy\n2024-06-20;12.3\n").repeated(200));
    }
  }
  const QByteArray damaged = Contents(file_);
  QString error;
  auto store = ArchiveStore::Open(file_, false, &error);
  bool failed = !store;
  if (store) {
    failed = !store->Write(QStringLiteral("plant"), Sequence(20), &error);
    std::string csv;
    CsvQuery q;
    q.record = ArchiveRecord::Samples;
    q.date = QDate(2024, 6, 20);
    // The export stands before the || so that it runs even when the write has already failed. One
    // failure of the two is enough.
    failed = !store->ExportCsv(QStringLiteral("plant"), q, csv, &error) || failed;
  }
  EXPECT_TRUE(failed);
  EXPECT_FALSE(error.isEmpty());
  // Closes the store first, so that anything it writes on closing is part of the comparison.
  store.reset();
  if (!GetParam().truncate) {
    EXPECT_EQ(Contents(file_), damaged);
  }
  // A truncated database may have been touched, but a smaller file would mean that it was emptied
  // or created anew.
  EXPECT_GE(Contents(file_).size(), damaged.size());
}

INSTANTIATE_TEST_SUITE_P(Files, ArchiveDamage,
                         ::testing::Values(Damage{"Truncated", true}, Damage{"NotADatabase", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A writer killed at any moment leaves every sequence it reported as written.
TEST_F(ArchiveFault, WriterKilledMidWrite) {
  // Both rounds use this one file, so the second writer has to open what the first left behind
  // when it was killed.
  const QString file = dir_.filePath(QStringLiteral("killed.sqlite"));
  for (const int sequencesBeforeKill : {3, 6}) {
    SCOPED_TRACE(sequencesBeforeKill);
    QProcess p;
    p.start(kHelper, {QStringLiteral("loop"), file});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray out;
    // Counts line ends, so a half-received line is not taken for a report. The state check ends
    // the loop if the helper exits early.
    while (out.count('\n') < sequencesBeforeKill && p.state() == QProcess::Running) {
      p.waitForReadyRead(5000);
      out += p.readAllStandardOutput();
    }
    QThread::msleep(7);  // somewhere inside the next transaction
    p.kill();
    ASSERT_TRUE(p.waitForFinished(5000));
    // Lines printed between the last read and the kill are reports too, and their sequences must
    // be in the archive.
    out += p.readAllStandardOutput();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    // If the last line is 5, written is 6 and the times 00:00 to 00:05 are looked up.
    const int written = lines.back().toInt() + 1;  // sequences 0 .. written - 1 committed
    const std::string csv = Cycles(file);
    for (int i = 0; i < written; ++i) {
      char time[32];
      std::snprintf(time, sizeof time, "2024-06-20T00:%02d,", i);
      EXPECT_NE(csv.find(time), std::string::npos) << time << "\n" << csv;
    }
  }
}

TEST(ArchiveReason, CommonDatabaseReasonsReadInGerman) {
  // The last pair is a text without a translation: it must come back unchanged, so that an unknown
  // reason still reaches the user.
  const std::pair<const char*, const char*> cases[] = {
      {"database is locked", "von einem anderen Programm gesperrt"},
      {"attempt to write a readonly database", "schreibgeschützt"},
      {"database or disk is full", "der Datenträger ist voll"},
      {"file is not a database", "keine Archivdatenbank"},
      {"could not connect to server: Connection refused", "der Datenbankserver ist nicht erreichbar"},
      {"FATAL: password authentication failed for user \"x\"", "die Anmeldung am Datenbankserver wurde abgelehnt"},
      {"something else entirely", "something else entirely"},
  };
  for (const auto& [english, german] : cases)
    EXPECT_EQ(GermanArchiveReason(QString::fromUtf8(english)), QString::fromUtf8(german)) << english;
}
