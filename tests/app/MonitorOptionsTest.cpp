// The monitor's command line: each option, the defaults, and the bad
// arguments that end it with status 2 before any window exists.

#include "MonitorOptions.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
struct OptionCase {
  const char* name;
  std::vector<const char*> args;
  int exitCode;            // -1: the window starts
  const char* archive;     // expected archive ("" none); a relative name is taken from the current folder
  const char* plant;
  const char* messageHas;  // part of the printed text
  int resumeAfterS = 0;
};

const OptionCase kCases[] = {
    {"Defaults", {}, -1, "quorvan-archive.sqlite", "plant", ""},
    {"ArchiveFile", {"--archive", "history.sqlite"}, -1, "history.sqlite", "plant", ""},
    {"ArchiveAbsolute", {"--archive", "/var/lib/q.sqlite"}, -1, "/var/lib/q.sqlite", "plant", ""},
    {"ArchiveUrl", {"--archive", "postgresql://pv@127.0.0.70:5433/history"}, -1,
     "postgresql://pv@127.0.0.70:5433/history", "plant", ""},
    {"ArchiveWithEquals", {"--archive=h.sqlite"}, -1, "h.sqlite", "plant", ""},
    {"NoArchive", {"--no-archive"}, -1, "", "plant", ""},
    {"Plant", {"--plant", "Roof_2-East"}, -1, "quorvan-archive.sqlite", "Roof_2-East", ""},
    {"PlantOf32", {"--plant", "abcdefghijklmnopqrstuvwxyz012345"}, -1, "quorvan-archive.sqlite",
     "abcdefghijklmnopqrstuvwxyz012345", ""},
    {"ResumeAfter", {"--resume-after", "5"}, -1, "quorvan-archive.sqlite", "plant", "", 5},
    {"ResumeAfterADay", {"--resume-after=86400"}, -1, "quorvan-archive.sqlite", "plant", "", 86400},
    {"Help", {"--help"}, 0, "", "", "usage: quorvan-monitor [--archive FILE|URL | --no-archive]"},
    {"Version", {"--version"}, 0, "", "", "quorvan-monitor 1.0"},
    {"UnknownOption", {"--bogus"}, 2, "", "", "bogus"},
    {"ShortUnknown", {"-x"}, 2, "", "", "x"},
    {"BothArchiveAndNoArchive", {"--archive", "a.sqlite", "--no-archive"}, 2, "", "", "--no-archive"},
    {"ArchiveWithoutValue", {"--archive"}, 2, "", "", "archive"},
    {"EmptyArchive", {"--archive", ""}, 2, "", "", "--archive"},
    {"ArchiveTwice", {"--archive", "a", "--archive", "b"}, 2, "", "", "--archive"},
    {"PlantWithBlank", {"--plant", "my plant"}, 2, "", "", "my plant"},
    {"PlantOf33", {"--plant", "abcdefghijklmnopqrstuvwxyz0123456"}, 2, "", "", "plant name"},
    {"EmptyPlant", {"--plant", ""}, 2, "", "", "plant name"},
    {"PlantWithSlash", {"--plant", "a/b"}, 2, "", "", "plant name"},
    {"PositionalArgument", {"extra"}, 2, "", "", "extra"},
    {"PasswordInUrl", {"--archive", "postgresql://pv:secret@127.0.0.70/history"}, 2, "", "", "no password"},
    {"ResumeAfterZero", {"--resume-after", "0"}, 2, "", "", "--resume-after"},
    {"ResumeAfterOverADay", {"--resume-after", "86401"}, 2, "", "", "--resume-after"},
    {"ResumeAfterFraction", {"--resume-after", "1.5"}, 2, "", "", "--resume-after"},
    {"ResumeAfterNegative", {"--resume-after", "-5"}, 2, "", "", "--resume-after"},
    {"ResumeAfterWord", {"--resume-after", "soon"}, 2, "", "", "--resume-after"},
    {"ResumeAfterWithoutValue", {"--resume-after"}, 2, "", "", "resume-after"},
    {"ResumeAfterTwice", {"--resume-after", "5", "--resume-after", "6"}, 2, "", "", "--resume-after"},
    {"OtherUrl", {"--archive", "mysql://127.0.0.70/history"}, 2, "", "", "unknown archive URL"},
};

class MonitorOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(MonitorOptionsTest, Parses) {
  const OptionCase& c = GetParam();
  QStringList arguments{"quorvan-monitor"};
  for (const char* a : c.args) arguments << QString::fromUtf8(a);
  const ParsedOptions<MonitorOptions> line = ParseMonitorCommandLine(arguments);
  const CommandLineEnd end = EndOfCommandLine("quorvan-monitor", line, kMonitorUsage);
  if (c.exitCode < 0) {
    ASSERT_EQ(line.outcome, ParseOutcome::Run) << line.text.toStdString();
    const QString archive = QString::fromUtf8(c.archive);
    const bool keepAsIs = archive.isEmpty() || archive.contains("://");
    EXPECT_EQ(line.options.archive, keepAsIs ? archive : QDir::current().absoluteFilePath(archive));
    EXPECT_EQ(line.options.plant, QString::fromUtf8(c.plant));
    EXPECT_EQ(line.options.resumeAfterS, c.resumeAfterS);
    return;
  }
  ASSERT_NE(line.outcome, ParseOutcome::Run);
  EXPECT_TRUE(end.text.contains(QString::fromUtf8(c.messageHas))) << end.text.toStdString();
  EXPECT_EQ(end.status, c.exitCode);
  EXPECT_EQ(end.toStderr, c.exitCode != 0);
  if (c.exitCode == 2) {
    // One line naming the fault, then the usage.
    const QStringList lines = end.text.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("quorvan-monitor: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("usage: quorvan-monitor")) << lines[1].toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MonitorOptionsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program itself: help and version on stdout with 0, a bad argument on
// stderr with 2, and no window (it ends at once, also without a display).
TEST(MonitorProgram, EndsBeforeAnyWindowOnHelpVersionAndBadArguments) {
  const QString binary = QStringLiteral(QUORVAN_BIN_DIR "/quorvan-monitor");
  if (!QFile::exists(binary)) GTEST_SKIP() << "quorvan-monitor is not built";
  struct Run {
    QStringList args;
    int status;
    const char* out;
    const char* err;
  };
  for (const Run& run : {Run{{"--help"}, 0, "usage: quorvan-monitor", ""},
                         Run{{"--version"}, 0, "quorvan-monitor 1.0", ""},
                         Run{{"--plant", "a b"}, 2, "", "quorvan-monitor: invalid plant name"},
                         Run{{"--archive", "x", "--no-archive"}, 2, "", "usage: quorvan-monitor"}}) {
    SCOPED_TRACE(run.args.join(' ').toStdString());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "no-such-platform");  // a window could not start at all
    process.setProcessEnvironment(env);
    process.start(binary, run.args);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), run.status);
    EXPECT_TRUE(process.readAllStandardOutput().contains(run.out));
    EXPECT_TRUE(process.readAllStandardError().contains(run.err));
  }
}
}  // namespace
