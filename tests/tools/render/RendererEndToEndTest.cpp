// quorvan-render as a user runs it: exit codes, files, trace.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "LoopbackAddresses.h"
#include "PlantData.h"
#include "SimServer.h"
#include "TestSupport.h"
#include "Snapshot.h"

namespace {
// Nothing may ever listen here, or UnreachableLoggerFails would get an answer.
constexpr const char* kNoLogger = Loopback("RendererEndToEndTest", "logger nobody serves");
constexpr const char* kSimAddress = Loopback("RendererEndToEndTest", "simulator");

// The status is -1 after a crash, which no test expects.
struct RenderRun {
  int status;
  QString out;
  QString err;
};

RenderRun Render(const QStringList& args) {
  QProcess p;
  p.start(QString(QUORVAN_BIN_DIR) + "/quorvan-render", args);
  p.waitForFinished(60000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
          p.readAllStandardError()};
}

// The trace holds one JSON object per line. Skipping empty parts drops the piece after the final
// newline, and a file that cannot be opened records a failure and gives an empty list.
QStringList TraceLines(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(RendererEndToEndTest, DrawsAViewWithItsTrace) {
  QTemporaryDir dir;
  const RenderRun r = Render({"--set", "5:38=100", "--view", "1", "--out", dir.filePath("day.png"), "--trace",
                        dir.filePath("t.jsonl")});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  QImage png(dir.filePath("day.png"));
  // A missing or unreadable PNG loads as a null image of size 0 x 0, so this also proves that the
  // file was written.
  EXPECT_EQ(png.size(), QSize(792, 632));
  const QStringList lines = TraceLines(dir.filePath("t.jsonl"));
  ASSERT_FALSE(lines.isEmpty());
  // An exact text comparison, so the order of the keys and the lack of spaces count. Loading the
  // background has to be the first operation of the page.
  EXPECT_EQ(lines.first(), R"({"op":"load","file":"b1.bmp","ok":true})");
  // Scales are derived from the rated power set on the command line.
  EXPECT_TRUE(lines.join('\n').contains(R"("text":" 12000")"));
}

// Sets the same word as the test before, so the flag alone explains why the label "   10" stays
// and " 12000" does not appear.
TEST(RendererEndToEndTest, InitialScalesAreKeptOnRequest) {
  QTemporaryDir dir;
  const RenderRun r = Render({"--set", "5:38=100", "--initial-scales", "--view", "1", "--out", dir.filePath("d.png"),
                        "--trace", dir.filePath("t.jsonl")});
  ASSERT_EQ(r.status, 0);
  const QString trace = TraceLines(dir.filePath("t.jsonl")).join('\n');
  EXPECT_TRUE(trace.contains(R"("text":"   10")"));
  EXPECT_FALSE(trace.contains(R"("text":" 12000")"));
}

// The drawn time needs both sources: hour 9 comes from word 2:16 of the snapshot and minute 5 from
// the override of 2:17, which gives "09:05". The override must therefore be applied on top of the
// snapshot without clearing the rest.
TEST(RendererEndToEndTest, SnapshotThenOverrides) {
  QTemporaryDir dir;
  PlantDataImage data;
  data.SetWord(5, 38, 100);
  data.SetWord(5, 36, 9);
  data.SetWord(2, 16, 9);
  const std::vector<std::uint8_t> bytes = SnapshotBytes(data);
  QFile f(dir.filePath("p.sol"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  // Closing flushes the buffered bytes, so the renderer reads the whole snapshot.
  f.close();
  const RenderRun r = Render({"--snapshot", dir.filePath("p.sol"), "--set", "2:17=5", "--view", "1", "--out",
                        dir.filePath("d.png"), "--trace", dir.filePath("t.jsonl")});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const QString trace = TraceLines(dir.filePath("t.jsonl")).join('\n');
  EXPECT_TRUE(trace.contains(R"("text":"09:05")"));
  EXPECT_TRUE(trace.contains(R"("text":" 12000")"));
}

// The folder "pages" does not exist beforehand, so the renderer has to create it. There is no
// view-08, as --all skips that view.
TEST(RendererEndToEndTest, AllViewsIntoAFolder) {
  QTemporaryDir dir;
  const RenderRun r = Render({"--all", "--out-dir", dir.filePath("pages")});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const QStringList files = QDir(dir.filePath("pages")).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(files, (QStringList{"view-01.png", "view-02.png", "view-03.png", "view-04.png", "view-05.png",
                                "view-06.png", "view-07.png", "view-09.png", "view-10.png", "view-11.png",
                                "view-12.png"}));
}

TEST(RendererEndToEndTest, PdfHoldsEveryDrawnPage) {
  QTemporaryDir dir;
  RenderRun r = Render({"--set", "5:38=100", "--all", "--pdf", dir.filePath("report.pdf")});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  // One page for each of the 11 views of --all. The count needs pdfinfo on the machine and is -1
  // without it.
  EXPECT_EQ(PdfPageCount(dir.filePath("report.pdf")), 11);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"report.pdf"});  // no PNG asked for

  r = Render({"--view", "7", "--out", dir.filePath("v.png"), "--pdf", dir.filePath("one.pdf")});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(PdfPageCount(dir.filePath("one.pdf")), 1);
  EXPECT_FALSE(QImage(dir.filePath("v.png")).isNull());

  // Unlike the folder of --out-dir, the missing parent folder of a PDF is not created, and the run
  // fails with the file's name.
  r = Render({"--all", "--pdf", dir.filePath("missing/report.pdf")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.contains("report.pdf")) << r.err.toStdString();
}

TEST(RendererEndToEndTest, EveryFileThatCannotBeWrittenIsNamed) {
  QTemporaryDir dir;
  // A folder where view-03.png should go: that file alone cannot be written.
  ASSERT_TRUE(QDir(dir.path()).mkpath("pages/view-03.png"));
  const RenderRun r = Render({"--all", "--out-dir", dir.filePath("pages")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.contains("view-03.png")) << r.err.toStdString();
  // View 12 comes after the blocked view 3, so its file shows that one failed write does not stop
  // the pages that follow.
  EXPECT_FALSE(QImage(dir.filePath("pages/view-12.png")).isNull());
}

// The temporary folder is empty, so the background of view 1 cannot be loaded. No picture may be
// left behind that looks like a result.
TEST(RendererEndToEndTest, MissingBitmapFailsWithTheErrorText) {
  QTemporaryDir dir;
  const RenderRun r = Render({"--view", "1", "--bitmaps", dir.path(), "--out", dir.filePath("d.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.contains("b1.bmp")) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("d.png")));
}

TEST(RendererEndToEndTest, BadArgumentsGiveUsage) {
  const RenderRun r = Render({"--view", "8", "--out", "x.png"});
  // Refused arguments exit with 2, unlike the 1 of a run that started and failed.
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains("usage:"));
}

TEST(RendererEndToEndTest, UnreachableLoggerFails) {
  QTemporaryDir dir;
  // Nothing listens on this loopback address: the logger cannot be reached.
  const RenderRun r = Render({"--logger", kNoLogger, "--view", "1", "--out", dir.filePath("d.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.contains("no connection")) << r.err.toStdString();
}

// Checks the whole path from polling to drawing: the renderer fetches the data from a simulated
// logger, and the page shows that logger's clock.
TEST(RendererEndToEndTest, PollsALoggerForBlocksTwoToThirtyOne) {
  // A simulated logger with its clock standing still, on its own loopback address.
  SimServer sim(SimLogger(PlantConfig{30, 12.0, true, 5}, FaultSettings{}), SimClock(LoggerTime{2025, 3, 1, 11, 7}, 0.0),
                kSimAddress, 5432);
  std::vector<int> asked;
  // Set before Start, so that the first request is recorded too.
  sim.OnRequest = [&](const SimPeer&, const SimAnswer& a) { asked.push_back(a.block); };
  sim.Start();
  QTemporaryDir dir;
  const RenderRun r = Render({"--logger", kSimAddress, "--view", "1", "--out", dir.filePath("d.png"), "--trace",
                              dir.filePath("t.jsonl")});
  // Stopped before asked is read, so no late request can change the list during the comparison.
  sim.Stop();
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  std::vector<int> expected;
  for (int b = 2; b <= 31; ++b) expected.push_back(b);
  // Compares order as well as content: 30 requests, ascending, with no block repeated and block 1
  // not asked for.
  EXPECT_EQ(asked, expected);
  const QString trace = TraceLines(dir.filePath("t.jsonl")).join('\n');
  EXPECT_TRUE(trace.contains(R"("text":"11:07")"));
  EXPECT_TRUE(trace.contains(R"("text":"01/03/25")"));
  // The day before the logger's 1 March, which is the 28th because 2025 is not a leap year.
  EXPECT_TRUE(trace.contains(R"("text":" 28.2.2025")"));
}

}  // namespace
