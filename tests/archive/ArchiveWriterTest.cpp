// The writer thread: rows handed over are written; while the archive cannot
// be written they wait, the problem is told once, and the recovery once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "ArchiveReader.h"
#include "ArchiveStore.h"
#include "ArchiveWriter.h"

namespace {
// Builds one cycle row and one minute row for 2024-06-20 at 12:minute. The power is 1000 + minute,
// so each row can be told apart in the CSV: Cycle(1) comes out as "2024-06-20T12:01,1001,1.50,30".
ArchiveRecords Cycle(int minute) {
  ArchiveRecords r;
  r.cycles = {{{{2024, 6, 20}, 12, minute}, 1000 + minute, 1.5, 30}};
  r.minutes = {{{{2024, 6, 20}, 12, minute}, 1, 100 * minute}};
  return r;
}

// Reads the rows back through a store of its own instead of asking the writer, so it sees what is
// in the file. A failed open gives an empty string, which makes the callers' comparisons fail.
std::string Cycles(const QString& file) {
  QString error;
  auto store = ArchiveStore::Open(file, true, &error);
  if (!store) return {};
  CsvQuery q;
  q.record = ArchiveRecord::Cycles;
  q.date = QDate(2024, 6, 20);
  std::string csv;
  store->ExportCsv(QStringLiteral("plant"), q, csv, &error);
  return csv;
}

// Signals sent from another thread are queued for this one and reach the spy only while events are
// processed. After five seconds the wait ends without failing, so the caller must check the count.
void WaitFor(const QSignalSpy& spy, int count) {
  QElapsedTimer t;
  t.start();
  while (spy.count() < count && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
}  // namespace

TEST(ArchiveWriter, WritesWhatIsSubmittedAndFlushesOnDestruction) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("a.sqlite"));
  {
    ArchiveWriter writer(file, QStringLiteral("plant"));
    writer.Submit(Cycle(1));
    EXPECT_TRUE(writer.Flush(5000));
    EXPECT_NE(Cycles(file).find("2024-06-20T12:01,1001,1.50,30"), std::string::npos);
    // No Flush follows: only the writer's destruction at the end of this block can bring minute 2
    // into the file.
    writer.Submit(Cycle(2));
  }
  EXPECT_NE(Cycles(file).find("2024-06-20T12:02,1002,1.50,30"), std::string::npos);
}

TEST(ArchiveWriter, RowsWaitWhileTheArchiveCannotBeWritten) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("later"));
  const QString file = folder + QStringLiteral("/a.sqlite");
  ArchiveWriter writer(file, QStringLiteral("plant"));
  QSignalSpy problem(&writer, &ArchiveWriter::problem), recovered(&writer, &ArchiveWriter::recovered);
  for (int m = 1; m <= 3; ++m) {
    writer.Submit(Cycle(m));
    EXPECT_FALSE(writer.Flush(5000));
  }
  WaitFor(problem, 1);
  // One more pass over the event loop lets a surplus signal that is already queued arrive before
  // the count is compared with exactly 1.
  QCoreApplication::processEvents();
  ASSERT_EQ(problem.count(), 1);
  EXPECT_TRUE(problem[0][0].toString().startsWith(QStringLiteral("Archiv kann nicht geschrieben werden: ")))
      << problem[0][0].toString().toStdString();
  EXPECT_EQ(recovered.count(), 0);

  // With the folder there the path can be opened, and the next Submit and Flush carry the three
  // waiting rows along with the fourth.
  ASSERT_TRUE(QDir().mkpath(folder));
  writer.Submit(Cycle(4));
  EXPECT_TRUE(writer.Flush(5000));
  WaitFor(recovered, 1);
  EXPECT_EQ(recovered.count(), 1);
  EXPECT_EQ(problem.count(), 1);
  // The whole text is compared, so a row lost, doubled or written out of order by the failed
  // attempts would show.
  EXPECT_EQ(Cycles(file),
            "time,power_w,today_kwh,blocks\r\n2024-06-20T12:01,1001,1.50,30\r\n2024-06-20T12:02,1002,1.50,30\r\n"
            "2024-06-20T12:03,1003,1.50,30\r\n2024-06-20T12:04,1004,1.50,30\r\n");
}

// A failed read is said once: a reason that already says so is not prefixed again.
TEST(CannotReadArchiveText, SaysItOnce) {
  EXPECT_EQ(CannotReadArchiveText(QStringLiteral("Archiv kann nicht gelesen werden: die Datei ist beschädigt")),
            QStringLiteral("Das Archiv kann nicht gelesen werden: die Datei ist beschädigt"));
  EXPECT_EQ(CannotReadArchiveText(QStringLiteral("Archiv /x gibt es nicht")),
            QStringLiteral("Das Archiv kann nicht gelesen werden: Archiv /x gibt es nicht"));
}
