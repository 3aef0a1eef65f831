// What the owner is sent and when: the German texts, the mail as it goes over
// the wire (RFC 2047 subjects, headers, attachment) and the pause rule over a
// table of flag changes.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryFile>

#include "CollectOptions.h"
#include "MailFormat.h"
#include "MessageMoments.h"
#include "NotifyPause.h"
#include "NotifyTexts.h"
#include "OwnerNotices.h"
#include "SmtpTestServer.h"

namespace {
TEST(NotifyTextsTest, MessageNamesPlantProblemTimesAndTheDaySoFar) {
  ProblemEvent e;
  e.id = ProblemId::Inverter(2);
  e.problem = true;
  e.loggerTime = "2026-06-01T14:32";
  e.since = "2026-06-01T14:29";
  PlantValues v;
  v.todayKwh = 12.345;
  v.maxPowerW = 5300;
  v.powerW = 1200;
  e.figures = v;
  const OwnerMessage m = ProblemMessage("Dach", e);
  EXPECT_EQ(m.subject, "Anlage Dach: Wechselrichter 2 liefert deutlich weniger als die anderen");
  EXPECT_TRUE(m.urgent);
  EXPECT_NE(m.body.find("2026-06-01 14:32"), std::string::npos) << m.body;
  EXPECT_NE(m.body.find("Seit: 2026-06-01 14:29"), std::string::npos) << m.body;
  EXPECT_NE(m.body.find("12.35 kWh"), std::string::npos) << m.body;
  EXPECT_NE(m.body.find("5300 W"), std::string::npos) << m.body;

  e.problem = false;
  const OwnerMessage clear = ProblemMessage("Dach", e);
  EXPECT_EQ(clear.subject, "Anlage Dach: Wechselrichter 2 wieder in Ordnung");
  EXPECT_FALSE(clear.urgent);
}

// Every time and figure of a message is the logger's, whatever the host's
// clock says: here the host's monotonic clock stands hours away from it.
TEST(MessageMomentsTest, TimesAndFiguresAreTheLoggersSequences) {
  using namespace std::chrono;
  const MessageMoments::Clock::time_point host = MessageMoments::Clock::time_point{} + hours(1000);
  const auto figures = [](const char* time, std::int64_t powerW) {
    PlantValues v;
    v.time = time;
    v.powerW = powerW;
    v.todayKwh = 7.5;
    return v;
  };
  const auto body = [](const MessageMoments& m, ProblemId id, bool problem, MessageMoments::Clock::time_point at) {
    return ProblemMessage("Dach", m.EventOf(id, problem, LoggerSilence::Silent, at)).body;
  };
  MessageMoments moments;
  EXPECT_TRUE(moments.Sequence(figures("2026-06-01T10:40", 2600), host).empty());
  // Silent from 10:40; the flag rises three minutes later, told a minute after.
  ASSERT_TRUE(moments.Changed("logger", true, host + minutes(3)));
  const std::string silent = body(moments, ProblemId::Logger(), true, host + minutes(4));
  EXPECT_NE(silent.find("Zeit des Datenloggers: 2026-06-01 10:44\n"), std::string::npos) << silent;
  EXPECT_NE(silent.find("Seit: 2026-06-01 10:40"), std::string::npos) << silent;
  EXPECT_NE(silent.find("Heute bisher (Stand 10:40, vor 4 Minuten): 7.5 kWh, höchste Leistung 0 W, Leistung 2600 W\n"),
            std::string::npos)
      << silent;
  EXPECT_EQ(silent.find("jetzt"), std::string::npos) << silent;

  // The answer comes back; its all-clear waits for the sequence that brings the logger's clock.
  EXPECT_FALSE(moments.Changed("logger", false, host + minutes(9)));
  const auto ready = moments.Sequence(figures("2026-06-01T10:49", 2800), host + minutes(9));
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0], std::make_pair(std::string("logger"), false));
  const std::string clear = body(moments, ProblemId::Logger(), false, host + minutes(9));
  EXPECT_NE(clear.find("Zeit des Datenloggers: 2026-06-01 10:49\n"), std::string::npos) << clear;
  EXPECT_NE(clear.find("Behoben seit: 2026-06-01 10:49\n"), std::string::npos) << clear;
  EXPECT_NE(clear.find("Leistung jetzt 2800 W\n"), std::string::npos) << clear;

  // An inverter's change comes while its sequence is judged (observed, not ended
  // yet); told after a pause of 15 minutes, its figures say their age.
  moments.Observe(figures("2026-06-01T10:50", 3000), host + minutes(10));
  ASSERT_TRUE(moments.Changed("inverter_5", true, host + minutes(10)));
  moments.Sequence(figures("2026-06-01T10:50", 3000), host + minutes(10));
  moments.Sequence(figures("2026-06-01T11:05", 100), host + minutes(25));
  const std::string late = body(moments, ProblemId::Inverter(5), true, host + minutes(25));
  EXPECT_NE(late.find("Seit: 2026-06-01 10:50\n"), std::string::npos) << late;
  EXPECT_NE(late.find("(Stand 10:50, vor 15 Minuten)"), std::string::npos) << late;
  EXPECT_NE(late.find("Leistung 3000 W"), std::string::npos) << late;
}

// The daily report's inverter lines: energy and lost energy so far, learned
// from the archived days before today, or the reason it cannot be given.
TEST(DailyReportTest, EachInverterWithItsLostEnergyOrWhyNot) {
  const auto history = [](int days, int inverters) {
    auto rows = std::make_shared<std::vector<InverterDayInput>>();
    for (int day = 1; day <= days; ++day)
      rows->push_back({ArchiveDate{2024, 6, day}, true, inverters,
                       std::vector<std::optional<double>>(std::size_t(inverters), 4.8), 10.0, {}, {}});
    return rows;
  };
  const struct {
    const char* name;
    bool archived;
    std::optional<ArchiveDate> read;  // the day before the history was read for
    std::shared_ptr<std::vector<InverterDayInput>> history;
    std::vector<const char*> lines;
    std::int64_t powerW = 0;  // at the report
  } cases[] = {
      {"no archive", false, std::nullopt, nullptr,
       {"  2: 1 kWh, verloren ---\n", "Verlorene Energie nicht bestimmbar: ohne Archiv\n"}},
      {"not read yet", true, std::nullopt, nullptr,
       {"  1: 4 kWh, verloren ---\n", "nicht bestimmbar: die Vortage sind noch nicht aus dem Archiv gelesen\n"}},
      {"read for another day", true, ArchiveDate{2024, 6, 9}, history(8, 2),
       {"  2: 1 kWh, verloren ---\n", "noch nicht aus dem Archiv gelesen"}},
      // M = 2.5 today, both normal shares 1: inverter 2 is 1.5 kWh short.
      {"eight days before", true, ArchiveDate{2024, 6, 10}, history(8, 2),
       {"  1: 4 kWh, verloren 0 kWh\n", "  2: 1 kWh, verloren 1.5 kWh\n"}},
      {"six days before", true, ArchiveDate{2024, 6, 10}, history(6, 2),
       {"  2: 1 kWh, verloren ---\n", "nicht bestimmbar: zu wenige vollständige Tage"}},
      // Before sunset the shares of the day so far are not yet the day's.
      {"still producing", true, ArchiveDate{2024, 6, 10}, history(8, 2),
       {"  2: 1 kWh, verloren 1.5 kWh\n", "Die verlorene Energie ist vorläufig, solange die Anlage liefert"}, 800},
      // Inverter 2 is new: it has no days of its own yet, inverter 1 has.
      {"a new inverter", true, ArchiveDate{2024, 6, 10}, history(8, 1),
       {"  1: 4 kWh, verloren 0 kWh\n", "  2: 1 kWh, verloren ---\n", "zu wenige vollständige Tage"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CollectState state;
    state.hasData = true;
    state.plant.time = "2024-06-11T21:30";
    state.plant.todayKwh = 5.0;
    state.plant.powerW = c.powerW;
    state.inverters = {{1, 0, 4.0, 0}, {2, 0, 1.0, 0}};
    if (c.read) {
      state.performance = PerformanceYesterday{};
      state.performance->date = *c.read;
      state.performance->inverterHistory = c.history;
    }
    const OwnerMessage m = DailyReportOf("Dach", state, PlantDataImage{}, c.archived);
    EXPECT_EQ(m.subject, "Tagesbericht Dach 2024-06-11");
    for (const char* line : c.lines) EXPECT_NE(m.body.find(line), std::string::npos) << line << "\n" << m.body;
    const bool allKnown = m.body.find("verloren ---") == std::string::npos;
    EXPECT_EQ(m.body.find("nicht bestimmbar") == std::string::npos, allKnown) << m.body;
    EXPECT_EQ(m.body.find("vorläufig") != std::string::npos, c.powerW > 0) << m.body;
  }
}

// Open problems as the flags stand, also one restored from before a restart
// whose figures are not read again yet.
TEST(DailyReportTest, OpenProblemsAsTheFlagsStand) {
  CollectState state;
  state.hasData = true;
  state.plant.time = "2024-06-11T21:30";
  state.inverterProblems[2] = true;
  state.performanceProblem = true;
  const OwnerMessage m = DailyReportOf("Dach", state, PlantDataImage{}, true);
  EXPECT_NE(m.body.find(ProblemText(ProblemId::Inverter(3), true)), std::string::npos) << m.body;
  EXPECT_NE(m.body.find(ProblemText(ProblemId::Performance(), true)), std::string::npos) << m.body;
  state.performanceProblem = false;
  EXPECT_EQ(DailyReportOf("Dach", state, PlantDataImage{}, true).body.find(ProblemText(ProblemId::Performance(), true)),
            std::string::npos);
}

std::string Decoded(const std::string& header) {
  // Joins the encoded words again, as a mail reader does.
  std::string out;
  std::size_t i = 0;
  while (i < header.size()) {
    const std::size_t start = header.find("=?UTF-8?B?", i);
    if (start == std::string::npos) return out + header.substr(i);
    const std::size_t end = header.find("?=", start + 10);
    out += QByteArray::fromBase64(QByteArray::fromStdString(header.substr(start + 10, end - start - 10))).toStdString();
    i = end + 2;
    if (i < header.size() && header[i] == ' ') ++i;
  }
  return out;
}

TEST(MailFormatTest, NonAsciiHeadersAreEncodedWordsThatNeverSplitACharacter) {
  EXPECT_EQ(EncodedHeaderText("Anlage Dach: Testnachricht"), "Anlage Dach: Testnachricht");
  EXPECT_EQ(EncodedHeaderText("a\r\nBcc: x@y"), "a  Bcc: x@y");  // no header can be smuggled in
  for (const std::string& text :
       {std::string("Tagesbericht Dach: Höchste Leistung"), std::string(30, 'a') + "äöüßÄÖÜ€ü" + std::string(40, 'x'),
        std::string("ü")}) {
    SCOPED_TRACE(text);
    const std::string h = EncodedHeaderText(text);
    EXPECT_EQ(h.find_first_of("\r\n"), std::string::npos);
    std::size_t at = 0;
    while ((at = h.find("=?", at)) != std::string::npos) {
      const std::size_t end = h.find("?=", at + 10);
      EXPECT_LE(end + 2 - at, 75u);
      // Every word decodes to whole UTF-8 characters on its own.
      const QByteArray word = QByteArray::fromBase64(QByteArray::fromStdString(h.substr(at + 10, end - at - 10)));
      EXPECT_TRUE(QString::fromUtf8(word).toUtf8() == word);
      at = end;
    }
    EXPECT_EQ(Decoded(h), text);
  }
}

// A long subject is folded into header lines of at most 76 characters, each
// encoded word within 75, and reads back as it was.
TEST(MailFormatTest, LongSubjectsAreFoldedAndDecodeBack) {
  const std::string umlauts = "Anlage Dach: Wechselrichter 5 liefert deutlich weniger als die anderen, Prüfung nötig ";
  for (const std::string& subject :
       {std::string("Anlage Dach: Testnachricht"), std::string("Anlage Dach: Prüfung"),
        (umlauts + umlauts + umlauts).substr(0, 220), std::string(120, 'x') + " kurz",
        "Ä" + std::string(200, 'a')}) {
    SCOPED_TRACE(subject);
    MailParts p;
    p.from = "a@example.org";
    p.to = {"o@example.org"};
    p.subject = subject;
    p.messageId = "id@example.org";
    const QByteArray mail = QByteArray::fromStdString(ComposeMail(p));
    const QByteArray head = mail.left(mail.indexOf("\r\n\r\n"));
    for (const QByteArray& line : head.split('\n')) {
      const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
      // An ASCII word longer than a line cannot be folded; everything else fits.
      if (!l.contains(std::string(120, 'x').c_str())) EXPECT_LE(l.size(), 76) << l.toStdString();
      for (const QByteArray& word : l.split(' '))
        if (word.startsWith("=?")) EXPECT_LE(word.size(), 75) << word.toStdString();
    }
    EXPECT_EQ(DecodedHeader(mail, "Subject").toStdString(), subject);
  }
}

TEST(MailFormatTest, HeadersTextAndAttachment) {
  MailParts p;
  p.from = "anlage@example.org";
  p.to = {"a@example.org", "b@example.org"};
  p.subject = "Tagesbericht Dach 2026-06-01";
  p.body = "Energie: 12 kWh\nGrüße\n";
  p.messageId = "abc.123@quorvan";
  p.date = 1796570862;
  p.attachmentName = "tageskurve.png";
  p.attachment = std::string("\x89PNG\r\n\x1a\n\0\0", 10);
  const std::string m = ComposeMail(p);
  for (const char* line : {"Date: Sun, 06 Dec 2026 15:27:42 +0000\r\n", "From: anlage@example.org\r\n",
                           "To: a@example.org, b@example.org\r\n", "Message-ID: <abc.123@quorvan>\r\n",
                           "Subject: Tagesbericht Dach 2026-06-01\r\n", "MIME-Version: 1.0\r\n"})
    EXPECT_NE(m.find(line), std::string::npos) << line << m;
  EXPECT_NE(m.find(Base64(p.body)), std::string::npos);
  EXPECT_NE(m.find(Base64(p.attachment)), std::string::npos);
  EXPECT_NE(m.find("filename=\"tageskurve.png\""), std::string::npos);
  // Every line ends in CRLF (SMTP needs it) and none is over 998 characters.
  for (std::size_t i = 0, next; i < m.size(); i = next + 1) {
    next = m.find('\n', i);
    ASSERT_NE(next, std::string::npos);
    EXPECT_EQ(m[next - 1], '\r');
    EXPECT_LE(next - i, 998u);
  }
}

// One step of the pause table: at minute `t`, the flag of `key` becomes
// `flag` (or only the clock moves, for a step without a key); what goes out.
struct PauseStep {
  int minute;
  const char* key;  // nullptr: only time passes
  bool flag;
  std::vector<std::pair<std::string, bool>> sent;
};

void RunPauseTable(const std::vector<PauseStep>& steps, int pauseMinutes = 15) {
  NotifyPause pause(pauseMinutes * 60);
  for (const PauseStep& s : steps) {
    SCOPED_TRACE("minute " + std::to_string(s.minute));
    const std::int64_t now = std::int64_t(s.minute) * 60;
    std::vector<std::pair<std::string, bool>> sent;
    for (const DueMessage& d : pause.Due(now)) sent.emplace_back(d.key, d.problem);
    if (s.key)
      if (auto m = pause.Change(s.key, s.flag, now)) sent.emplace_back(m->key, m->problem);
    EXPECT_EQ(sent, s.sent);
  }
}

TEST(NotifyPauseTest, RaiseAndClearEachOnce) {
  RunPauseTable({
      {0, "inverter_2", true, {{"inverter_2", true}}},
      {5, "inverter_2", true, {}},
      {30, "inverter_2", false, {{"inverter_2", false}}},
  });
}

TEST(NotifyPauseTest, FlappingInsideThePauseSendsOnlyWhatStillDiffers) {
  RunPauseTable({
      {0, "logger", true, {{"logger", true}}},
      {2, "logger", false, {}},  // waits for the pause
      {4, "logger", true, {}},   // back to what was said: nothing owed
      {6, "logger", false, {}},
      {15, nullptr, false, {{"logger", false}}},  // the pause ended, the flag still differs
      {16, "logger", true, {}},
      {17, "logger", false, {}},
      {31, nullptr, false, {}},  // ended where the last message said: nothing
  });
}

TEST(NotifyPauseTest, TwoProblemsAtOnceHaveTheirOwnPause) {
  RunPauseTable({
      {0, "inverter_1", true, {{"inverter_1", true}}},
      {1, "inverter_3", true, {{"inverter_3", true}}},
      {3, "inverter_1", false, {}},
      {4, "inverter_3", false, {}},
      {15, nullptr, false, {{"inverter_1", false}}},
      {16, nullptr, false, {{"inverter_3", false}}},
  });
}

TEST(NotifyPauseTest, NoPauseAndARestoredReport) {
  RunPauseTable({
      {0, "logger", true, {{"logger", true}}},
      {0, "logger", false, {{"logger", false}}},
  }, 0);
  // After a restart a problem still on is not reported again; its clearing is.
  NotifyPause pause(15 * 60);
  pause.Restore("inverter_4", {true, 0});
  EXPECT_FALSE(pause.Change("inverter_4", true, 60));
  EXPECT_FALSE(pause.Change("inverter_4", false, 120));  // still inside the restored pause
  const auto due = pause.Due(900);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_FALSE(due[0].problem);
  EXPECT_EQ(due[0].changedAt, 120);
}

TEST(NotifyOptionsTest, MailAndPushSetUps) {
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  const ParsedCollectOptions p = ParseCollectOptions(
      {"--notify-smtp", "smtp://mail.example.org:587", "--notify-from", "anlage@example.org", "--notify-to",
       "a@example.org", "--notify-to", "b@example.org", "--notify-user", "anlage", "--notify-password-file",
       file.fileName(), "--notify-url", "https://ntfy.example.org/dach", "--notify-token-file", file.fileName(),
       "--notify-pause", "0", "--daily-report", "21:30"});
  ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.text.toStdString();
  const NotifyOptions& n = p.options.notify;
  EXPECT_EQ(n.smtp->host, "mail.example.org");
  EXPECT_EQ(n.smtp->port, 587);
  EXPECT_FALSE(n.smtps);
  EXPECT_EQ(n.to, (QStringList{"a@example.org", "b@example.org"}));
  EXPECT_EQ(n.pauseMinutes, 0);
  EXPECT_EQ(n.dailyReportMinute, 21 * 60 + 30);
  const ParsedCollectOptions s = ParseCollectOptions(
      {"--notify-smtp", "smtps://mail.example.org", "--notify-from", "x@y.de", "--notify-to", "z@y.de"});
  ASSERT_EQ(s.outcome, ParseOutcome::Run) << s.text.toStdString();
  EXPECT_TRUE(s.options.notify.smtps);
  EXPECT_EQ(s.options.notify.smtp->port, 465);
  EXPECT_EQ(s.options.notify.pauseMinutes, 15);
}

TEST(NotifyOptionsTest, RefusedWithAReason) {
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  const QStringList mail{"--notify-smtp", "smtp://mail.lan", "--notify-from", "a@b.de", "--notify-to", "c@d.de"};
  const struct {
    QStringList args;
    const char* reason;
  } cases[] = {
      {{"--notify-smtp", "http://mail.lan", "--notify-from", "a@b.de", "--notify-to", "c@d.de"}, "smtp://"},
      {{"--notify-smtp", "smtp://user:pw@mail.lan", "--notify-from", "a@b.de", "--notify-to", "c@d.de"}, "smtp://"},
      {{"--notify-smtp", "smtp://mail.lan", "--notify-to", "c@d.de"}, "--notify-from"},
      {{"--notify-smtp", "smtp://mail.lan", "--notify-from", "a@b.de"}, "--notify-to"},
      {{"--notify-to", "c@d.de"}, "need --notify-smtp"},
      {mail + QStringList{"--notify-to", "x@y.de\r\nBcc: evil@z.de"}, "no plain e-mail address"},
      {mail + QStringList{"--notify-to", "Name <x@y.de>"}, "no plain e-mail address"},
      {mail + QStringList{"--notify-user", "u"}, "go together"},
      {mail + QStringList{"--notify-password-file", file.fileName()}, "go together"},
      {mail + QStringList{"--notify-pause", "-1"}, "--notify-pause"},
      {mail + QStringList{"--daily-report", "24:00"}, "--daily-report"},
      {{"--notify-url", "https://n.lan/x", "--daily-report", "20:00"}, "needs --notify-smtp"},
      {{"--notify-url", "ftp://n.lan/x"}, "--notify-url"},
      {{"--notify-url", "http://ntfy.lan/x", "--notify-token-file", file.fileName()}, "in the clear"},
      {{"--notify-token-file", file.fileName()}, "needs --notify-url"},
      {{"--notify-test"}, "need --notify-smtp or --notify-url"},
      {mail + QStringList{"--notify-from", "e@f.de"}, "more than once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ParsedCollectOptions p = ParseCollectOptions(c.args);
    ASSERT_EQ(p.outcome, ParseOutcome::Error);
    EXPECT_TRUE(p.text.contains(c.reason)) << p.text.toStdString();
  }
  // On this machine a push may go without TLS.
  EXPECT_EQ(ParseCollectOptions({"--notify-url", "http://127.0.0.1:8080/x", "--notify-token-file", file.fileName()})
                .outcome,
            ParseOutcome::Run);
}
}  // namespace
