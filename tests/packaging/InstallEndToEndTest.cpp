// `cmake --install` into a temporary prefix: the installed renderer finds the
// installed bitmaps from its own folder (the service's web view too), and the desktop entry, the metainfo
// and the man pages pass their checkers.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "FreePort.h"
#include "HttpTestClient.h"
#include "LoopbackAddresses.h"

namespace {

// Installs the build once into a temporary prefix and runs the installed programs and outside
// checkers on the result. RunTool starts a program and returns its exit status with its whole
// output, which the tests print when a check fails. The tests share the prefix, so a change one of
// them makes stays for those after it; the page picture test therefore has to come before the
// renderer test, which deletes the bitmaps.
struct ToolRun {
  int status;
  QString output;  // standard output and error
};

// Status -1 stands for a crash, a program that could not be started and one still running after
// two minutes; the last two give the message with the program's name. An empty folder leaves the
// program in the test's own working folder.
ToolRun RunTool(const QString& program, const QStringList& args, const QString& folder = {}) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  if (!folder.isEmpty()) p.setWorkingDirectory(folder);
  p.start(program, args);
  if (!p.waitForFinished(120000)) return {-1, "did not finish: " + program};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// Falls back to the bare name when the tool is not in the path, so RunTool then fails with that
// name in its output.
QString Tool(const char* name) {
  const QString path = QStandardPaths::findExecutable(name);
  return path.isEmpty() ? QString(name) : path;
}

class InstallEndToEndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new QTemporaryDir;
    const ToolRun install =
        RunTool(Tool("cmake"), {"--install", QString(QUORVAN_BIN_DIR) + "/..", "--prefix", prefix_->path()});
    // A failed install is reported once here, with cmake's output, before any test looks for
    // files.
    ASSERT_EQ(install.status, 0) << install.output.toStdString();
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  static QString Installed(const QString& path) { return prefix_->filePath(path); }
  static QTemporaryDir* prefix_;
};

QTemporaryDir* InstallEndToEndTest::prefix_ = nullptr;

TEST_F(InstallEndToEndTest, InstalledServiceServesPagePictures) {
  // Runs before the renderer's test, which removes the installed bitmaps.
  // Started outside its own folder, as a service is, with no logger answering.
  QTemporaryDir elsewhere;
  const QString address = QString::fromLatin1(Loopback("InstallEndToEndTest", "web view"));
  const int port = FreePort(address);
  ASSERT_NE(port, 0);
  QProcess service;
  service.setProcessChannelMode(QProcess::MergedChannels);
  service.setWorkingDirectory(elsewhere.path());
  service.start(Installed("bin/quorvan-collect"),
                {"--logger", address, "--no-archive", "--http", address + ":" + QString::number(port)});
  ASSERT_TRUE(service.waitForStarted());
  HttpReply reply;
  QElapsedTimer waited;
  waited.start();
  // The service needs time to open its port, so the request is repeated on a new connection every
  // 100 ms for up to a minute. Status 0 means that no reply has come yet; any other status, an
  // error too, ends the loop.
  while (reply.status == 0 && waited.elapsed() < 60000) {
    HttpTestConnection connection(address.toStdString(), static_cast<std::uint16_t>(port));
    if (connection.Connected()) {
      connection.Send("GET /view/1.png HTTP/1.1\r\nHost: x\r\n\r\n");
      reply = connection.Read();
    }
    if (reply.status == 0) QThread::msleep(100);
  }
  service.terminate();
  // Waits for the end, so that the output read below is complete and the service has left its
  // working folder before that is removed.
  service.waitForFinished(10000);
  EXPECT_EQ(reply.status, 200) << reply.body << service.readAll().toStdString();
  EXPECT_EQ(reply.Header("content-type"), "image/png");
  // The first four bytes of the PNG signature. The escape ends before the P, which is not a
  // hexadecimal digit.
  EXPECT_EQ(reply.body.substr(0, 4), "\x89PNG");
}

TEST_F(InstallEndToEndTest, InstalledRendererDrawsWithTheInstalledBitmaps) {
  ASSERT_TRUE(QFile::exists(Installed("share/quorvan-monitor/b1.bmp")));
  // The bitmaps lie only under share, so the renderer has to find its way there from bin.
  EXPECT_FALSE(QFile::exists(Installed("bin/b1.bmp")));
  QTemporaryDir elsewhere;
  for (const char* view : {"1", "7"}) {  // one page over each bitmap
    SCOPED_TRACE(view);
    // Runs in the empty folder, so the relative names page.png and t.jsonl end up there and no
    // bitmap can be picked up from it.
    const ToolRun r = RunTool(Installed("bin/quorvan-render"),
                          {"--set", "5:38=100", "--view", view, "--out", "page.png", "--trace", "t.jsonl"},
                          elsewhere.path());
    ASSERT_EQ(r.status, 0) << r.output.toStdString();
    QFile trace(elsewhere.filePath("t.jsonl"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(trace.readLine().contains(R"("ok":true)"));
  }
  // The bitmaps are found with the program, not with the working folder.
  QDir(Installed("share/quorvan-monitor")).removeRecursively();
  const ToolRun missing = RunTool(Installed("bin/quorvan-render"), {"--view", "1", "--out", "x.png"}, elsewhere.path());
  // Exit code 1 is the renderer's own refusal; a crash would give -1. It also shows that no other
  // copy of the bitmaps is used instead.
  EXPECT_EQ(missing.status, 1) << missing.output.toStdString();
}

TEST_F(InstallEndToEndTest, DesktopEntryMetainfoAndManPagesPassTheirCheckers) {
  const ToolRun desktop = RunTool(Tool("desktop-file-validate"), {Installed("share/applications/org.quorvan.monitor.desktop")});
  EXPECT_EQ(desktop.status, 0) << desktop.output.toStdString();
  // The validator can print warnings and still exit with 0, so the output has to be empty as well.
  EXPECT_TRUE(desktop.output.trimmed().isEmpty()) << desktop.output.toStdString();
  // With --no-net the check does not depend on a network connection.
  const ToolRun metainfo =
      RunTool(Tool("appstreamcli"), {"validate", "--no-net", Installed("share/metainfo/org.quorvan.monitor.metainfo.xml")});
  EXPECT_EQ(metainfo.status, 0) << metainfo.output.toStdString();
  EXPECT_TRUE(QFile::exists(Installed("share/icons/hicolor/scalable/apps/org.quorvan.monitor.svg")));
  EXPECT_TRUE(QFile::exists(Installed("share/icons/hicolor/128x128/apps/org.quorvan.monitor.png")));
  for (const char* program : {"quorvan-monitor", "quorvan-render", "quorvan-sim"}) {
    SCOPED_TRACE(program);
    EXPECT_TRUE(QFile::exists(Installed(QString("bin/") + program)));
    // -l reads the given file instead of searching the manual path, and --warnings makes the
    // formatter report its complaints, which the merged output lets the test search for.
    const ToolRun page = RunTool(Tool("man"), {"--warnings", "-l", Installed(QString("share/man/man1/") + program + ".1.gz")});
    EXPECT_EQ(page.status, 0) << page.output.toStdString();
    EXPECT_TRUE(page.output.contains(QString(program).toUpper())) << page.output.left(200).toStdString();
    EXPECT_FALSE(page.output.contains("warning")) << page.output.toStdString();
  }
  // Nothing of the tests or benchmarks is installed.
  EXPECT_EQ(QDir(Installed("bin")).entryList(QDir::Files).filter("Test").size(), 0);
  EXPECT_EQ(QDir(Installed("bin")).entryList(QDir::Files).filter("bench").size(), 0);
}

}  // namespace
