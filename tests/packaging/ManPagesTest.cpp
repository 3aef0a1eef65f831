// Every program's man page describes exactly the options (and, for the archive
// reader, the commands) its --help lists: a new option without a line in the
// page, or a page naming an option that is gone, fails here by name.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <ostream>

namespace {

// One row of the table that drives both parameterised tests. The name serves as the executable's
// file name and, with ".1" appended, as the man page's, so the two must agree.
struct Program {
  const char* name;
  bool hasCommands;  // COMMAND words as the first thing on a help line, "  info ..."
};

constexpr Program kPrograms[] = {
    {"quorvan-monitor", false}, {"quorvan-render", false}, {"quorvan-sim", false},
    {"quorvan-archive", true},  {"quorvan-collect", false},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the program's name for a
// failing parameter instead of the struct's raw bytes.
void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

// Gives an empty string for a program that does not start, hangs past two minutes, crashes or
// exits non-zero, so the caller needs only one isEmpty check. The channels are merged, so help
// printed on stderr counts too.
QString HelpText(const char* program) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Lets a program that creates a Qt GUI application start on a machine without a display.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral(QUORVAN_BIN_DIR "/") + program, {"--help"});
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAll());
}

QString ManSource(const char* program) {
  QFile page(QStringLiteral(QUORVAN_TESTS_DIR "/../packaging/man/") + program + ".1");
  if (!page.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(page.readAll());
}

// The page's text with groff's escapes for hyphens and fonts undone, so that
// "\-\-mqtt\-user" reads "--mqtt-user".
QString Plain(QString roff) {
  // Must run before LongOptions sees the text: its pattern looks for two plain hyphens, which
  // "\-\-" does not contain.
  roff.replace(QStringLiteral("\\-"), QStringLiteral("-"));
  // Drops "\fB" as well as "\f[B]" and "\f[]". If "\fB--port" kept its escape, the B would stand
  // as a word character right before the hyphens and LongOptions would skip the option.
  roff.remove(QRegularExpression(QStringLiteral(R"(\\f(\[[A-Z]*\]|[A-Z]))")));
  return roff;
}

QSet<QString> LongOptions(const QString& text) {
  // The lookbehind stops a match from starting inside a word or a longer run of hyphens. A hyphen
  // is taken only when a letter or digit follows, so "--mqtt-user=NAME" gives "--mqtt-user" and
  // "--mqtt-" gives "--mqtt".
  static const QRegularExpression option(QStringLiteral(R"((?<![\w-])--[a-z][a-z0-9]*(?:-[a-z0-9]+)*)"));
  QSet<QString> found;
  for (auto it = option.globalMatch(text); it.hasNext();) found.insert(it.next().captured());
  return found;
}

// The tag lines of the page's .TP paragraphs (and the further tags .TQ adds):
// what the page describes, as opposed to what it only mentions (synopsis,
// examples).
QStringList TagLines(const QString& plain, const QString& section = {}) {
  QStringList tags;
  QString current;
  bool tagNext = false;
  for (const QString& line : plain.split('\n')) {
    // Cuts the four characters of ".SH " and any quotes, so both .SH COMMANDS and .SH "COMMANDS"
    // compare equal to the plain section name.
    if (line.startsWith(QStringLiteral(".SH "))) current = line.mid(4).remove('"').trimmed();
    // An empty section accepts tags from the whole page. The test comes before tagNext is updated,
    // because the flag speaks of the previous line: ".TP" sets it, the line after is taken as the
    // tag, and that line then clears it again.
    if (tagNext && (section.isEmpty() || current == section)) tags << line;
    tagNext = line.trimmed() == QStringLiteral(".TP") || line.trimmed() == QStringLiteral(".TQ");
  }
  return tags;
}

QStringList HelpCommands(const QString& help) {
  // Exactly two spaces and then a lower-case letter: "  info FILE" gives "info", while "  --port"
  // and deeper-indented continuation lines give nothing. Help text indented by two spaces that
  // starts with a lower-case word counts as a command.
  static const QRegularExpression command(QStringLiteral(R"(^  ([a-z][a-z-]*)(?:\s|$))"),
                                          QRegularExpression::MultilineOption);
  QStringList found;
  for (auto it = command.globalMatch(help); it.hasNext();) found << it.next().captured(1);
  return found;
}

QStringList ManCommands(const QString& plain) {
  // Skips an optional font macro and opening quote, so ".B info", ".BR "info" and plain "info" all
  // yield "info". A tag such as ".B --port" does not match and is left out.
  static const QRegularExpression command(QStringLiteral(R"(^(?:\.[A-Z]+\s+)?"?([a-z][a-z-]*))"));
  QStringList found;
  for (const QString& tag : TagLines(plain, QStringLiteral("COMMANDS"))) {
    const auto match = command.match(tag);
    if (match.hasMatch()) found << match.captured(1);
  }
  return found;
}

// QSet has no defined iteration order; sorting keeps failure messages the same from run to run.
QString Sorted(const QSet<QString>& names) {
  QStringList list(names.begin(), names.end());
  std::sort(list.begin(), list.end());
  return list.join(QStringLiteral(", "));
}

class ManPagesTest : public ::testing::TestWithParam<Program> {};

TEST_P(ManPagesTest, DescribesEveryOptionOfTheHelpAndNoOther) {
  const Program program = GetParam();
  const QString help = HelpText(program.name);
  ASSERT_FALSE(help.isEmpty()) << program.name << " --help failed";
  const QString page = Plain(ManSource(program.name));
  ASSERT_FALSE(page.isEmpty()) << "no man page for " << program.name;

  // Every program takes --help and --version, listed in its help or not.
  const QSet<QString> offered = LongOptions(help) + QSet<QString>{"--help", "--version"};
  // Only tags count as a description here, whereas the set below takes the whole page. An option
  // mentioned just in an example therefore does not satisfy the first check, yet a removed option
  // left in that example still fails the second.
  const QSet<QString> described = LongOptions(TagLines(page).join('\n'));
  const QSet<QString> named = LongOptions(page);
  EXPECT_TRUE((offered - described).isEmpty())
      << program.name << ": --help lists options the man page does not describe: "
      << Sorted(offered - described).toStdString();
  EXPECT_TRUE((named - offered).isEmpty())
      << program.name << ": the man page names options --help does not list: "
      << Sorted(named - offered).toStdString();

  if (program.hasCommands) {
    const QStringList helpCommands = HelpCommands(help);
    // With no commands found, the first comparison below would pass without having compared
    // anything.
    ASSERT_FALSE(helpCommands.isEmpty()) << help.toStdString();
    const QSet<QString> offeredCommands(helpCommands.begin(), helpCommands.end());
    const QStringList manCommands = ManCommands(page);
    const QSet<QString> describedCommands(manCommands.begin(), manCommands.end());
    EXPECT_TRUE((offeredCommands - describedCommands).isEmpty())
        << program.name << ": --help lists commands the man page does not describe: "
        << Sorted(offeredCommands - describedCommands).toStdString();
    EXPECT_TRUE((describedCommands - offeredCommands).isEmpty())
        << program.name << ": the man page describes commands --help does not list: "
        << Sorted(describedCommands - offeredCommands).toStdString();
  }
}

// A page groff warns about renders with holes or stray text.
TEST_P(ManPagesTest, RendersWithoutWarnings) {
  const Program program = GetParam();
  const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
  ASSERT_FALSE(man.isEmpty()) << "man is not installed";
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Fixes the line width so the rendering does not depend on the terminal running the test.
  env.insert("MANWIDTH", "80");
  p.setProcessEnvironment(env);
  // Warnings arrive on stderr; merging puts them into the text searched below.
  p.setProcessChannelMode(QProcess::MergedChannels);
  // With -l, man formats this very file instead of searching the installed manual pages.
  p.start(man, {"--warnings", "-l", QStringLiteral(QUORVAN_TESTS_DIR "/../packaging/man/") + program.name + ".1"});
  ASSERT_TRUE(p.waitForFinished(120000));
  const QString output = QString::fromUtf8(p.readAll());
  EXPECT_EQ(p.exitCode(), 0) << output.toStdString();
  // Shows that a page was really rendered, for instance by finding QUORVAN-SIM, so that empty
  // output cannot pass as free of warnings.
  EXPECT_TRUE(output.contains(QString::fromLatin1(program.name).toUpper())) << output.left(200).toStdString();
  // Page text and diagnostics share one stream, so the lower-case word in the page's own prose
  // fails as well.
  EXPECT_FALSE(output.contains(QStringLiteral("warning"))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPagesTest, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                           std::string name = info.param.name;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names: "quorvan-sim" becomes "quorvan_sim".
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
