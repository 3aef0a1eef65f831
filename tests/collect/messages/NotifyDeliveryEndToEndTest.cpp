// Delivery of the owner's messages against real servers on loopback: a mail
// server with STARTTLS (or TLS from the start) and a login, and a small HTTP
// endpoint for the push. Messages wait in the archive until accepted.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>

#include "ChildProcess.h"
#include "ChartPage.h"
#include "FreePort.h"
#include "LoopbackAddresses.h"
#include "Notifier.h"
#include "OwnerNotices.h"
#include "SmtpTestServer.h"

namespace {
// Sends messages through Notifier, or through quorvan-collect with --notify-test, to an SMTP
// server or a small HTTP endpoint, and reads back what was received. The mail tests share a
// fixture that gives each test its own folder, port and list of spoken lines; Mail() turns these
// into settings, so notifiers made one after another in a test use the same archive file. A test
// usually waits for two things, the message at the receiver and a waiting count of zero, because
// the sender finishes its own bookkeeping after the receiver has accepted.
constexpr const char* kMailHost = Loopback("NotifyDeliveryEndToEndTest", "mail server");
constexpr const char* kPushHost = Loopback("NotifyDeliveryEndToEndTest", "push receiver");

// What the notifier said, filled by the callback in Mail(). That callback may run on another
// thread than the test, so adding and counting take the lock.
struct Lines {
  std::mutex mutex;
  QStringList said;
  int Count(const QString& part) {
    std::lock_guard lock(mutex);
    return int(said.filter(part).size());
  }
};

class NotifyDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Chosen once per test and used for both the server and the settings, so a server that is
    // stopped and started again is found at the same address.
    port_ = FreePort(kMailHost);
    ASSERT_GT(port_, 0);
  }

  // Settings that match a server made with the fixture's port and the login anlage/geheim. Passing
  // another password gives a sender that differs only in its login. For the certificate only the
  // path is taken, so this may be called before the server's first start.
  NotifySettings Mail(const SmtpTestServer& server, const QString& password = "geheim") {
    NotifySettings s;
    s.plant = "Dach";
    MailServer m;
    m.host = kMailHost;
    m.port = port_;
    m.requireTls = true;  // as for another host: the login only after STARTTLS
    m.user = "anlage";
    m.password = password.toStdString();
    m.caFile = server.CaFile().toStdString();
    m.from = "anlage@example.org";
    m.to = {"owner@example.org"};
    s.mail = m;
    // Two notifiers in the same test get the same file, which is how the second can find what the
    // first left behind.
    s.archive = dir_.filePath("archive.sqlite");
    s.retryFirst = std::chrono::milliseconds(200);
    // The callback holds on to the fixture. Notifiers are locals of the test bodies, so they are
    // gone before the fixture's members are.
    s.say = [this](const QString& line) {
      std::lock_guard lock(lines_.mutex);
      lines_.said << line;
    };
    return s;
  }

  // The raise, or the all-clear, for inverter k, counted from one. The logger time is fixed, so
  // the text does not depend on the day of the run.
  static OwnerMessage Problem(int k, bool problem) {
    ProblemEvent e;
    e.id = ProblemId::Inverter(k);
    e.problem = problem;
    e.loggerTime = "2026-06-01T14:32";
    return ProblemMessage("Dach", e);
  }

  QTemporaryDir dir_;
  int port_ = 0;
  Lines lines_;
};

TEST_F(NotifyDeliveryTest, RaisedAndClearedArriveOnceEachOverStartTlsWithALogin) {
  SmtpTestServer server(kMailHost, port_, SmtpTestServer::Mode::StartTls, "anlage", "geheim");
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  Notifier notifier(Mail(server));
  notifier.Send(Problem(3, true));
  notifier.Send(Problem(3, false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.MessageFiles().size() == 2 && notifier.Status().waiting == 0; }, 30000))
      << lines_.said.join('\n').toStdString();
  // Nothing waits in the notifier: no third message can follow.
  ASSERT_EQ(server.MessageFiles().size(), 2);
  const QByteArray first = server.Message(0);
  EXPECT_EQ(DecodedHeader(first, "Subject"), "Anlage Dach: Wechselrichter 3 liefert deutlich weniger als die anderen");
  EXPECT_EQ(DecodedHeader(server.Message(1), "Subject"), "Anlage Dach: Wechselrichter 3 wieder in Ordnung");
  EXPECT_EQ(DecodedHeader(first, "From"), "anlage@example.org");
  EXPECT_EQ(DecodedHeader(first, "To"), "owner@example.org");
  // The leading line break ties the match to the start of a header line, so the same words inside
  // other text do not count.
  EXPECT_TRUE(first.contains("\nMessage-ID: <")) << first.toStdString();
  EXPECT_TRUE(notifier.Status().lastProblem.empty());
}

TEST_F(NotifyDeliveryTest, ServerDownWhenTheProblemRisesAndUpLater) {
  SmtpTestServer server(kMailHost, port_, SmtpTestServer::Mode::StartTls, "anlage", "geheim");
  NotifySettings s = Mail(server);
  QString error;
  // The certificate exists before the server runs: start once, stop.
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  server.Stop();
  Notifier notifier(s);
  notifier.Send(Problem(1, true));
  // A reason in the status shows that an attempt has already failed. Without this wait the server
  // might be up before the first try, and nothing would have been retried.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.Status().lastProblem.empty(); }, 30000));
  EXPECT_EQ(notifier.Status().waiting, 1);
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.MessageFiles().size() == 1; }, 30000));
  // Waited for separately: the mail file can exist at the server before the notifier has taken the
  // message off its list.
  ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.Status().waiting == 0; }, 30000));
  // The recovery is said one time, however many attempts failed before it.
  EXPECT_EQ(lines_.Count("delivered again"), 1);
}

TEST_F(NotifyDeliveryTest, RefusedLoginIsSaidOnceAndNothingIsLost) {
  SmtpTestServer server(kMailHost, port_, SmtpTestServer::Mode::StartTls, "anlage", "geheim");
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  {
    // Short pauses between attempts, 50 ms growing to at most 100 ms, bring several refusals
    // within the test's time.
    NotifySettings wrong = Mail(server, "falsch");
    wrong.retryFirst = std::chrono::milliseconds(50);
    wrong.retryMost = std::chrono::milliseconds(100);
    Notifier notifier(wrong);
    notifier.Send(Problem(1, true));
    notifier.Send(Problem(2, true));
    (void)QTest::qWaitFor([&] { return server.Logins() >= 6; }, 30000);  // several attempts
    // The wait above ends at six logins or after 30 seconds, and its result is dropped because
    // these checks hold either way. Two waiting messages with repeated refusals must still give
    // one line, not one per message or attempt.
    EXPECT_EQ(lines_.Count("refused the login"), 1) << lines_.said.join('\n').toStdString();
    // The line about the login must also be the only one of any kind.
    EXPECT_EQ(lines_.said.size(), 1) << lines_.said.join('\n').toStdString();
    EXPECT_EQ(notifier.Status().waiting, 2);
    EXPECT_NE(notifier.Status().lastProblem.find("refused the login"), std::string::npos) << notifier.Status().lastProblem;
  }
  // A restart with the right password delivers both from the archive.
  EXPECT_TRUE(server.MessageFiles().isEmpty());
  // Nothing is sent through this notifier, so both mails can only come from the archive. The one
  // with the wrong password went out of scope before, and the empty mailbox was checked in
  // between.
  Notifier notifier(Mail(server));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.MessageFiles().size() == 2; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.Status().waiting == 0; }, 30000));
}

TEST_F(NotifyDeliveryTest, DailyReportWithTheDayCurveOverSmtps) {
  SmtpTestServer server(kMailHost, port_, SmtpTestServer::Mode::Smtps, "anlage", "geheim");
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  NotifySettings s = Mail(server);
  // TLS from the first byte, to match the server's mode; Mail() is otherwise set up for STARTTLS.
  s.mail->smtps = true;
  // A global of the program, set here because drawing the chart loads the bitmap from that folder.
  ProgramFolder = std::string(QUORVAN_ASSET_DIR) + "/";  // the page's background bitmap
  PlantDataImage image;
  // The word counts tenths of a kWp, so 100 is 10 kWp. With 42.5 kWh today the specific yield in
  // the report is 42.5 / 10 = 4.250 kWh/kWp.
  image.SetWord(5, 38, 100);  // 10 kWp
  CollectState state;
  state.hasData = true;
  state.plant.time = "2026-06-01T21:30";
  state.plant.todayKwh = 42.5;
  state.plant.maxPowerW = 7300;
  // The two inverters add up to the plant's 42.5 kWh, 21.25 each.
  state.inverters = {{1, 0, 21.25, 0}, {2, 0, 21.25, 0}};
  // The flags count from zero and the texts from one: index 1 appears in the report as
  // "Wechselrichter 2".
  state.inverterProblems[1] = true;
  // Eight archived days before, on which both made the same: no energy lost today.
  state.performance = PerformanceYesterday{};
  // The date must be the day before the report's own, 1 June, for the history to count as read for
  // today.
  state.performance->date = {2026, 5, 31};
  auto history = std::make_shared<std::vector<InverterDayInput>>();
  // Days 24 to 31 are eight rows with 20 kWh for each inverter, so equal shares are normal.
  // Today's shares are equal too, hence "verloren 0 kWh" for inverter 2 although its problem flag
  // is set.
  for (int day = 24; day <= 31; ++day) history->push_back({{2026, 5, day}, true, 2, {20.0, 20.0}, 10.0, {}, {}});
  state.performance->inverterHistory = history;
  const OwnerMessage m = DailyReportOf("Dach", state, image, true);
  // An empty result means accepted; otherwise it holds the reason. The call returns after the
  // attempt, so the mailbox can be checked without a wait.
  EXPECT_EQ(Notifier::SendNow(s, m), "");
  ASSERT_EQ(server.MessageFiles().size(), 1);
  const QByteArray mail = server.Message(0);
  EXPECT_EQ(DecodedHeader(mail, "Subject"), "Tagesbericht Dach 2026-06-01");
  // The text part starts after the blank line that follows its headers. Base64 has no '-', so
  // cutting at the first one stops exactly at the MIME boundary.
  const QString body = QString::fromUtf8(QByteArray::fromBase64(
      mail.mid(mail.indexOf("\r\n\r\n", mail.indexOf("text/plain")) + 4).split('-').first()));
  for (const char* part : {"Energie: 42.5 kWh", "Spezifischer Ertrag: 4.250 kWh/kWp", "Höchste Leistung: 7300 W",
                           "2: 21.25 kWh, verloren 0 kWh", "Wechselrichter 2 liefert deutlich weniger als die anderen"})
    EXPECT_TRUE(body.contains(QString::fromUtf8(part))) << part << "\n" << body.toStdString();
  EXPECT_TRUE(mail.contains("Content-Type: image/png")) << mail.left(2000).toStdString();
  // Found by the attachment's file name, then past the blank line to the data. The next "--" is
  // the boundary, since base64 cannot contain it; fromBase64 skips the line breaks in between.
  const qsizetype start = mail.indexOf("\r\n\r\n", mail.indexOf("filename=\"tageskurve-2026-06-01.png\"")) + 4;
  const QByteArray png = QByteArray::fromBase64(mail.mid(start, mail.indexOf("--", start) - start));
  // The mail must carry the report's bytes unchanged; the decoding below then shows that they are
  // a real picture of the expected size.
  EXPECT_EQ(png.toStdString(), m.attachment);
  const QImage page = QImage::fromData(png, "PNG");
  EXPECT_EQ(page.size(), QSize(792, 632));
}

TEST_F(NotifyDeliveryTest, NotifyTestExitsZeroWhenAcceptedAndOneWithTheReason) {
  SmtpTestServer server(kMailHost, port_, SmtpTestServer::Mode::StartTls, "anlage", "geheim");
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  // Same server, same command line, only the password differs, so the exit code depends on the
  // login alone. The file is named after the password to keep the two runs apart.
  for (const char* password : {"geheim", "falsch"}) {
    SCOPED_TRACE(password);
    const QString file = dir_.filePath(password);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(password) + "\n");
    f.close();
    QProcess collect;
    collect.start(Binary("quorvan-collect"),
                  {"--no-archive", "--plant", "Dach", "--notify-smtp", QString("smtp://%1:%2").arg(kMailHost).arg(port_),
                   "--notify-from", "anlage@example.org", "--notify-to", "owner@example.org", "--notify-user", "anlage",
                   "--notify-password-file", file, "--notify-cafile", server.CaFile(), "--notify-test"});
    ASSERT_TRUE(collect.waitForFinished(30000));
    const bool right = std::string(password) == "geheim";
    // GoogleTest evaluates the streamed text only when the check fails, so on success standard
    // error is still unread for the check that follows.
    EXPECT_EQ(collect.exitCode(), right ? 0 : 1) << collect.readAllStandardError().toStdString();
    if (!right) EXPECT_TRUE(collect.readAllStandardError().contains("refused the login"));
  }
  // Counted over both runs: the refused one must leave no mail behind.
  ASSERT_EQ(server.MessageFiles().size(), 1);
  EXPECT_EQ(DecodedHeader(server.Message(0), "Subject"), "Anlage Dach: Testnachricht");
}

// A push endpoint: records one request's head and body, answers 200.
class PushEndpoint {
 public:
  // Takes one connection and keeps its request in the object, so that the test can look at it
  // afterwards. A second request would be appended to the first, so every message to be looked at
  // needs an endpoint of its own.
  PushEndpoint() {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      QTcpSocket* s = server_.nextPendingConnection();
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
        request_ += s->readAll();
        const qsizetype head = request_.indexOf("\r\n\r\n");
        if (head < 0) return;
        const qsizetype lengthAt = request_.toLower().indexOf("content-length: ");
        // For "Content-Length: 42" the digits start 16 characters after the header's first letter
        // and end at the CR, giving 42. The request is complete at head + 4 + 42 bytes.
        const int length = request_.mid(lengthAt + 16, request_.indexOf("\r\n", lengthAt) - lengthAt - 16).toInt();
        if (request_.size() < head + 4 + length) return;
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        s->disconnectFromHost();
        complete_ = true;
      });
    });
  }
  // Port 0 lets the system pick a free one. Url() asks the server for it, so it is meaningful only
  // after this has succeeded.
  bool Listen(const char* host) { return server_.listen(QHostAddress(host), 0); }
  QString Url() const { return QString("http://%1:%2/dach").arg(server_.serverAddress().toString()).arg(server_.serverPort()); }
  bool Complete() const { return complete_; }
  // Looks only at the head, and the name's case does not matter. For "Title" the prefix is "title:
  // " and the value starts at 5 + 2 = 7; trimming removes the CR. An absent header gives an empty
  // value.
  QByteArray Header(const char* name) const {
    for (const QByteArray& line : request_.left(request_.indexOf("\r\n\r\n")).split('\n'))
      if (line.toLower().startsWith(QByteArray(name).toLower() + ": ")) return line.mid(qsizetype(strlen(name)) + 2).trimmed();
    return {};
  }
  QByteArray Body() const { return request_.mid(request_.indexOf("\r\n\r\n") + 4); }
  QByteArray RequestLine() const { return request_.left(request_.indexOf("\r\n")); }

 private:
  QTcpServer server_;
  QByteArray request_;
  bool complete_ = false;
};

TEST(NotifyPushTest, HeadersBodyAndBearerToken) {
  PushEndpoint endpoint;
  ASSERT_TRUE(endpoint.Listen(kPushHost));
  NotifySettings s;
  s.push = PushServer{endpoint.Url().toStdString(), "tk_secret", ""};
  s.say = [](const QString&) {};
  Notifier notifier(s);
  ProblemEvent e;
  e.id = ProblemId::Logger();
  e.problem = true;
  notifier.Send(ProblemMessage("Dach", e));
  // Complete() alone would only show that the answer was written; the zero shows that the notifier
  // took the 200 as accepted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return endpoint.Complete() && notifier.Status().waiting == 0; }, 30000));
  EXPECT_EQ(endpoint.RequestLine(), "POST /dach HTTP/1.1");
  EXPECT_EQ(endpoint.Header("Title"), "Anlage Dach: Datenlogger antwortet nicht");
  EXPECT_EQ(endpoint.Header("Priority"), "high");
  EXPECT_EQ(endpoint.Header("Tags"), "warning");
  EXPECT_EQ(endpoint.Header("Authorization"), "Bearer tk_secret");
  EXPECT_TRUE(endpoint.Body().startsWith("Datenlogger antwortet nicht.\n")) << endpoint.Body().toStdString();

  // A title that is not ASCII arrives RFC 2047-encoded.
  PushEndpoint second;
  ASSERT_TRUE(second.Listen(kPushHost));
  s.push->url = second.Url().toStdString();
  OwnerMessage m = TestMessage("Dach");
  m.subject = "Anlage Dach: Prüfung";
  Notifier again(s);
  again.Send(m);
  ASSERT_TRUE(QTest::qWaitFor([&] { return second.Complete() && again.Status().waiting == 0; }, 30000));
  EXPECT_TRUE(second.Header("Title").startsWith("=?UTF-8?B?")) << second.Header("Title").toStdString();
  // The raise above went out with "high"; a plain test message must not ask for the same
  // attention.
  EXPECT_EQ(second.Header("Priority"), "default");
}
}  // namespace
