// --archive and --plant read by every program's command line: the same
// input gets the same verdict and the same text everywhere.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <functional>

#include "ArchiveOptions.h"
#include "CollectOptions.h"
#include "MonitorOptions.h"
#include "RenderOptions.h"
#include "SimOptions.h"

namespace {
struct Verdict {
  ParseOutcome outcome;
  QString text;
};

template <class Options>
Verdict VerdictOf(const ParsedOptions<Options>& parsed) {
  return {parsed.outcome, parsed.outcome == ParseOutcome::Error ? parsed.text : QString()};
}

std::vector<std::string> Std(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

struct Program {
  const char* name;
  const char* archiveOption;  // the option naming the archive
  std::function<Verdict(const QStringList&)> parse;  // the arguments plus what the program needs besides
};

const Program kPrograms[] = {
    {"quorvan-monitor", "--archive",
     [](const QStringList& a) { return VerdictOf(ParseMonitorCommandLine(QStringList{"quorvan-monitor"} + a)); }},
    {"quorvan-collect", "--archive", [](const QStringList& a) { return VerdictOf(ParseCollectOptions(a)); }},
    {"quorvan-archive", "--archive",
     [](const QStringList& a) { return VerdictOf(ParseArchiveOptions(QStringList{"quorvan-archive"} + a + QStringList{"days"})); }},
    {"quorvan-render", "--archive",
     [](const QStringList& a) {
       return VerdictOf(ParseRenderOptions(Std(a + QStringList{"--date", "2024-06-01", "--view", "1", "--out", "x.png"})));
     }},
    {"quorvan-sim", "--fill-archive",
     [](const QStringList& a) {
       return VerdictOf(ParseSimOptions(Std(a + QStringList{"--from", "2024-06-01", "--to", "2024-06-02"})));
     }},
};

struct Case {
  QStringList args;  // "--archive" stands for the program's own option
  QString error;     // empty: accepted
};

TEST(ArchiveTargetTest, EveryProgramGivesTheSameVerdictAndText) {
  const QString url = "unknown archive URL \"mysql://127.0.0.180/h\": use postgresql://[USER@]HOST[:PORT]/DBNAME";
  const QString plantRule = ": use 1 to 32 letters, digits, '_' or '-'";
  const QString impossible = "impossible archive URL \"%1\": use postgresql://[USER@]HOST[:PORT]/DBNAME";
  const Case cases[] = {
      {{"--archive", "a.sqlite", "--plant", "Roof_2-b"}, ""},
      {{"--archive", "postgresql://pv@127.0.0.180:5433/history"}, ""},
      {{"--archive", "a.sqlite", "--plant", QString(32, 'x')}, ""},
      {{"--archive", "a.sqlite", "--plant", "roof A"}, "invalid plant name \"roof A\"" + plantRule},
      {{"--archive", "a.sqlite", "--plant", QString(33, 'x')}, "invalid plant name \"" + QString(33, 'x') + "\"" + plantRule},
      {{"--archive", "a.sqlite", "--plant", ""}, "invalid plant name \"\"" + plantRule},
      {{"--archive", "a.sqlite", "--plant", "a/b"}, "invalid plant name \"a/b\"" + plantRule},
      {{"--archive", ""}, "--archive needs a file or URL"},
      {{"--archive", "mysql://127.0.0.180/h"}, url},
      // Targets that can never work are refused at once, not a minute later.
      {{"--archive", "postgresql://"}, impossible.arg("postgresql://")},
      {{"--archive", "postgresql:///history"}, impossible.arg("postgresql:///history")},
      {{"--archive", "postgresql://127.0.0.180"}, impossible.arg("postgresql://127.0.0.180")},
      {{"--archive", "postgres://127.0.0.180/"}, impossible.arg("postgres://127.0.0.180/")},
      {{"--archive", "postgresql://127.0.0.180:65536/history"}, impossible.arg("postgresql://127.0.0.180:65536/history")},
      {{"--archive", "postgresql://127.0.0.180/a/b"}, impossible.arg("postgresql://127.0.0.180/a/b")},
      {{"--archive", "postgresql://127.0.0.180:65535/history"}, ""},
      {{"--archive", "."}, "the archive \".\" is a folder, not a file"},
      {{"--archive", "/dev/null"}, "the archive \"/dev/null\" is no regular file"},
      {{"--archive", "no-such-folder/a.sqlite"}, "the folder of the archive \"no-such-folder/a.sqlite\" does not exist"},
      {{"--archive", "a", "--archive", "b"}, "--archive given more than once"},
      {{"--archive", "a.sqlite", "--plant", "a", "--plant", "b"}, "--plant given more than once"},
  };
  for (const Program& program : kPrograms) {
    for (const Case& c : cases) {
      QStringList args = c.args;
      args.replaceInStrings(QRegularExpression("^--archive$"), program.archiveOption);
      SCOPED_TRACE(std::string(program.name) + " " + args.join(' ').toStdString());
      const Verdict v = program.parse(args);
      QString expected = c.error;
      expected.replace("--archive", program.archiveOption);
      EXPECT_EQ(v.outcome, c.error.isEmpty() ? ParseOutcome::Run : ParseOutcome::Error) << v.text.toStdString();
      EXPECT_EQ(v.text, expected);
    }
  }
}

// A password never stands on a command line: the programs that keep an
// archive refuse it; quorvan-archive reports it as an archive it cannot open
// (exit 1, from the connection) and so lets it pass here.
TEST(ArchiveTargetTest, PasswordInTheUrl) {
  const QString secret = "postgresql://pv:secret@127.0.0.180/history";
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const Verdict v = program.parse({program.archiveOption, secret});
    if (std::string(program.name) == "quorvan-archive") {
      EXPECT_EQ(v.outcome, ParseOutcome::Run);
      continue;
    }
    EXPECT_EQ(v.outcome, ParseOutcome::Error);
    EXPECT_EQ(v.text, "no password in the archive URL: libpq reads it from PGPASSWORD or ~/.pgpass");
  }
}

// --no-archive where a program takes it.
TEST(ArchiveTargetTest, NoArchiveExcludesArchive) {
  const QStringList both{"--archive", "a.sqlite", "--no-archive"};
  EXPECT_EQ(ParseMonitorCommandLine(QStringList{"quorvan-monitor"} + both).text,
            "--archive and --no-archive exclude each other");
  EXPECT_EQ(ParseCollectOptions(both).text, "--archive and --no-archive exclude each other");
  const ParsedCollectOptions none = ParseCollectOptions({"--no-archive"});
  ASSERT_EQ(none.outcome, ParseOutcome::Run);
  EXPECT_TRUE(none.options.noArchive);
  EXPECT_FALSE(none.options.archive);
}
}  // namespace
