// The command lines of quorvan-render and quorvan-sim as a user types them:
// --help and --version, a bad option, and addresses written in IPv6.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

struct ToolRun {
  int status;
  QString out;
  QString err;
};

ToolRun Start(const char* program, const QStringList& args) {
  QProcess p;
  p.start(QString(QUORVAN_BIN_DIR) + "/" + program, args);
  p.waitForFinished(60000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
          p.readAllStandardError()};
}

struct Case {
  const char* program;
  QStringList args;
  int status;
  const char* stdoutHas;  // on standard output (status 0) or standard error
};

TEST(ToolsCommandLineEndToEndTest, HelpVersionAndBadOptions) {
  const Case cases[] = {
      {"quorvan-render", {"--help"}, 0, "usage: quorvan-render"},
      {"quorvan-render", {"-h"}, 0, "--trace FILE.jsonl"},
      {"quorvan-render", {"--version"}, 0, "quorvan-render 1.0"},
      {"quorvan-render", {"--view", "1", "--out", "x.png", "--colour"}, 2, "usage: quorvan-render"},
      {"quorvan-render", {"--view", "1", "--out", "x.png", "stray"}, 2, "unexpected argument"},
      {"quorvan-sim", {"--help"}, 0, "usage: quorvan-sim"},
      {"quorvan-sim", {"--version"}, 0, "quorvan-sim 1.0"},
      {"quorvan-sim", {"--speed"}, 2, "usage: quorvan-sim"},
      {"quorvan-sim", {"--listen", "::1:x:y"}, 2, "bad value for --listen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args.join(' ').toStdString());
    const ToolRun r = Start(c.program, c.args);
    EXPECT_EQ(r.status, c.status);
    const QString& text = c.status == 0 ? r.out : r.err;
    EXPECT_TRUE(text.contains(QString::fromLatin1(c.stdoutHas))) << text.toStdString();
    // A refusal names its reason on the first line, then the usage follows.
    if (c.status != 0) {
      EXPECT_TRUE(r.err.startsWith(QString(c.program) + ": ")) << r.err.toStdString();
    }
  }
}

// The simulator listens on ::1 and the renderer polls it there; without a
// listener the renderer reports the connection failure.
TEST(ToolsCommandLineEndToEndTest, RendererPollsASimulatorOnIpv6Loopback) {
  constexpr const char* kAddress = "[::1]:5488";
  QProcess sim;
  sim.start(QString(QUORVAN_BIN_DIR) + "/quorvan-sim",
            {"--listen", kAddress, "--clock", "2024-06-21 12:00", "--speed", "0", "--duration", "60"});
  ASSERT_TRUE(sim.waitForReadyRead(30000));
  EXPECT_TRUE(sim.readAllStandardOutput().contains("on [::1]:5488"));

  QTemporaryDir dir;
  const ToolRun polled = Start("quorvan-render", {"--logger", kAddress, "--view", "7", "--out", dir.filePath("v.png"),
                                              "--trace", dir.filePath("t.jsonl")});
  EXPECT_EQ(polled.status, 0) << polled.err.toStdString();
  sim.terminate();
  ASSERT_TRUE(sim.waitForFinished(10000));

  const ToolRun nobody = Start("quorvan-render", {"--logger", kAddress, "--view", "7", "--out", dir.filePath("w.png")});
  EXPECT_EQ(nobody.status, 1);
  EXPECT_TRUE(nobody.err.contains("no connection to the logger at ::1")) << nobody.err.toStdString();
}

}  // namespace
