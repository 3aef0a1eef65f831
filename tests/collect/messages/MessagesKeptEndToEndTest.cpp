// Every message is kept until it is accepted, in the order it was made: the
// messages room killed with SIGKILL while a raise and its all-clear wait for
// a receiver that is down, then quorvan-collect started on the same archive
// with the receiver up. A push receiver and a real mail server on loopback.

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <map>

#include "ArchiveStore.h"
#include "ChildProcess.h"
#include "FreePort.h"
#include "LoopbackAddresses.h"
#include "Notifier.h"
#include "OutgoingMessages.h"
#include "SmtpTestServer.h"

namespace {
// Runs a notifier against a receiver that is down and later up, and checks it from two sides: what
// the receiver got, and what a separate SQLite connection reads from the archive file. In the
// parameterised test one archive passes through three holders, a helper process, a Notifier in
// this process and quorvan-collect, and each has ended before the next starts. They are given the
// same receiver port, chosen before anything serves it. The second test makes the archive refuse
// inserts and later lifts that. PushReceiver works on this thread's Qt events, so the waits use
// QTest::qWaitFor, which keeps processing them.
constexpr const char* kMailHost = Loopback("MessagesKeptEndToEndTest", "mail server");
constexpr const char* kPushHost = Loopback("MessagesKeptEndToEndTest", "push receiver");
constexpr const char* kNobody = Loopback("MessagesKeptEndToEndTest", "logger nobody serves");  // no logger there

// Both tests compare against these texts, so the helper has to raise inverter 5 of plant Dach. The
// 5 counts from one and goes with the archive key inverter_5.
const char* const kRaised = "Anlage Dach: Wechselrichter 5 liefert deutlich weniger als die anderen";
const char* const kCleared = "Anlage Dach: Wechselrichter 5 wieder in Ordnung";

// A push receiver on a fixed port that can be down: records each request's Title, answers 200.
class PushReceiver {
 public:
  // Only connects the handlers. Nothing listens until Up(), so until then a sender to this port
  // finds no receiver.
  explicit PushReceiver(int port) : port_(port) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One signal can stand for several waiting connections, so the loop takes them until none is
      // left.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        // TCP may deliver a request in pieces. Each connection collects its own in this buffer,
        // which the handler's capture keeps alive between calls.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          *buffer += s->readAll();
          const qsizetype head = buffer->indexOf("\r\n\r\n");
          if (head < 0) return;
          // Lowering the case keeps every position, so an offset found in the lowered copy also
          // fits the buffer. The 16 skips "content-length: " itself, and the digits run to the end
          // of that line.
          const qsizetype at = buffer->toLower().indexOf("content-length: ");
          const int length = buffer->mid(at + 16, buffer->indexOf("\r\n", at) - at - 16).toInt();
          // The 4 is the blank line's CRLF CRLF after the head. With the head ending at 120 and a
          // length of 30, the request is complete at 154 bytes; before that the handler waits for
          // more.
          if (buffer->size() < head + 4 + length) return;
          // Splitting at LF leaves a CR on each line, which trimmed() takes off; 7 is the length
          // of "title: ". The title is noted before the answer is written, so a sender that has
          // its 200 is already counted.
          for (const QByteArray& line : buffer->left(head).split('\n'))
            if (line.toLower().startsWith("title: ")) titles << QString::fromUtf8(line.mid(7).trimmed());
          s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
          s->disconnectFromHost();
        });
        // Deleting the socket also drops the read handler connected to it, and with that the last
        // hold on the buffer.
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  bool Up() { return server_.listen(QHostAddress(kPushHost), quint16(port_)); }
  QString Url() const { return QString("http://%1:%2/dach").arg(kPushHost).arg(port_); }
  // One entry per complete request, in order of completion. Repeats are kept, so a message
  // delivered twice shows up as an extra entry.
  QStringList titles;

 private:
  int port_;
  QTcpServer server_;
};

// One look at the archive for plant Dach: the messages still waiting, oldest first, and for each
// problem the state last recorded as told to the owner. Only the subject and the attempts are
// filled in for a message, and the time of a told state is left empty.
struct Archived {
  std::vector<OutgoingMessage> waiting;
  std::map<QString, ReportedState> told;
  QString error;
};
// Read through a connection of its own each time, never through the program's
// store: the test looks at what another process committed.
Archived Read(const QString& archive) {
  Archived a;
  {
    // The inner block ends the database and query objects before removeDatabase below; Qt wants no
    // object left on a connection when its name is removed.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "look");
    db.setDatabaseName(archive);
    // Read-only also means that looking never creates the file: before the helper has made it,
    // open() fails, the error is noted and the caller's poll simply looks again. The timeout waits
    // up to 5 seconds for a writer's lock.
    db.setConnectOptions("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000");
    if (!db.open()) {
      a.error = db.lastError().text();
    } else {
      QSqlQuery q(db);
      // Creation time decides the order; id and channel settle ties, so two messages made in the
      // same millisecond still come back in a fixed order. If the plant is not entered yet, the
      // inner select gives NULL and no row matches.
      if (q.exec("SELECT subject, attempts FROM outgoing WHERE plant_id = (SELECT id FROM plants WHERE plant = 'Dach') ORDER BY created_ms, id, channel"))
        while (q.next()) {
          OutgoingMessage m;
          m.subject = q.value(0).toString();
          m.attempts = q.value(1).toInt();
          a.waiting.push_back(m);
        }
      else
        a.error = q.lastError().text();
      if (q.exec("SELECT problem, reported FROM reported_problems WHERE plant_id = (SELECT id FROM plants WHERE plant = 'Dach')"))
        while (q.next()) a.told[q.value(0).toString()] = {q.value(1).toInt() != 0, std::nullopt};
      // Ends the open statement, so the connection closes without a read still active on it.
      q.finish();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase("look");
  return a;
}

struct Way {
  const char* name;
  bool mail;
};
const Way kWays[] = {{"Push", false}, {"Mail", true}};

class MessagesKeptTest : public ::testing::TestWithParam<Way> {};

TEST_P(MessagesKeptTest, RaiseAndAllClearSurviveAKillAndArriveOnceInOrder) {
  const bool mail = GetParam().mail;
  if (!QFile::exists(Binary("quorvan-collect")) || !QFile::exists(Binary("quorvan-notify-raise-helper")))
    GTEST_SKIP() << "quorvan-collect and quorvan-notify-raise-helper are not built";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString archive = dir.filePath("archive.sqlite");
  // The port is fixed before anyone listens, because the helper needs an address that is dead now
  // and alive later.
  const int port = FreePort(mail ? kMailHost : kPushHost);
  ASSERT_GT(port, 0);
  PushReceiver push(port);
  SmtpTestServer smtp(kMailHost, port, SmtpTestServer::Mode::StartTls, "anlage", "geheim");
  QString error;
  if (mail) {
    ASSERT_TRUE(smtp.Start(&error)) << error.toStdString();  // makes the certificate
    // Stopped again at once: the helper needs the certificate file, yet must find the mail server
    // down.
    smtp.Stop();
  }
  const QStringList way = mail ? QStringList{"mail", kMailHost, QString::number(port), smtp.CaFile()}
                               : QStringList{"push", push.Url()};
  // Gives both ways one form, the subjects in order of arrival, so the checks below need no
  // distinction.
  const auto arrived = [&] {
    QStringList subjects;
    if (!mail) return push.titles;
    for (int i = 0; i < smtp.MessageFiles().size(); ++i) subjects << DecodedHeader(smtp.Message(i), "Subject");
    return subjects;
  };

  // Raised and cleared while the receiver is down; killed while both wait.
  {
    ChildProcess helper;
    helper.process.start(Binary("quorvan-notify-raise-helper"), QStringList{archive} + way);
    ASSERT_TRUE(helper.process.waitForStarted(30000));
    Archived seen;
    // Two rows alone would not show that sending was tried. At least one attempt on the first
    // proves that delivery failed and the row stayed; the told entry shows that the problem's
    // state is in the file too.
    const bool stored = QTest::qWaitFor(
        [&] {
          seen = Read(archive);
          return seen.waiting.size() == 2 && seen.waiting[0].attempts >= 1 && seen.told.count("inverter_5");
        },
        120000);
    ::kill(pid_t(helper.process.processId()), SIGKILL);
    // The kill comes before the assertions, so a failed wait does not leave the helper running.
    // Once it has ended, nothing of it can change the archive read below.
    ASSERT_TRUE(helper.process.waitForFinished(10000));
    ASSERT_TRUE(stored) << seen.waiting.size() << " waiting, " << seen.told.size() << " told, "
                        << seen.error.toStdString() << "\n" << helper.process.readAllStandardError().toStdString();
  }
  const Archived killed = Read(archive);
  EXPECT_EQ(killed.waiting[0].subject, kRaised);
  EXPECT_EQ(killed.waiting[1].subject, kCleared);
  EXPECT_FALSE(killed.told.at("inverter_5").problem);  // the all-clear is told: stored with its message

  // What waits is known at once on a restart, and why.
  {
    NotifySettings n;
    n.plant = "Dach";
    n.archive = archive;
    n.say = [](const QString&) {};
    n.retryFirst = std::chrono::milliseconds(200);  // the service tries again at once
    n.retryMost = std::chrono::milliseconds(400);
    if (mail) n.mail = MailServer{kMailHost, port, false, false, "anlage", "geheim", "", "a@example.org", {"o@example.org"}};
    else n.push = PushServer{push.Url().toStdString(), "", ""};
    // The receiver is still down and nothing is sent here, so the count of 2 and the reason can
    // only come from the archive. The status is read straight after construction, without a wait.
    Notifier restarted(n);
    const NotifyStatus status = restarted.Status();
    EXPECT_EQ(status.waiting, 2);
    EXPECT_NE(status.lastProblem.find("not delivered before the restart"), std::string::npos) << status.lastProblem;
    // Stopped before quorvan-collect starts, so two senders never work on the same waiting rows.
    restarted.Stop();
  }

  // The receiver comes up, and the service runs on the same archive.
  if (mail) ASSERT_TRUE(smtp.Start(&error)) << error.toStdString();
  else ASSERT_TRUE(push.Up());
  QFile password(dir.filePath("password"));
  ASSERT_TRUE(password.open(QIODevice::WriteOnly));
  password.write("geheim\n");
  password.close();
  QStringList args{"--plant", "Dach", "--logger", QString(kNobody) + ":5432", "--archive", archive};
  if (mail)
    args << "--notify-smtp" << QString("smtp://%1:%2").arg(kMailHost).arg(port) << "--notify-from"
         << "anlage@example.org" << "--notify-to" << "owner@example.org" << "--notify-user" << "anlage"
         << "--notify-password-file" << password.fileName() << "--notify-cafile" << smtp.CaFile();
  else
    args << "--notify-url" << push.Url();
  ChildProcess collect;
  collect.process.start(Binary("quorvan-collect"), args);
  ASSERT_TRUE(collect.process.waitForStarted(30000));
  // Arrival alone is not enough: the receiver has a message slightly before the sender has removed
  // its row. Stopping in between would leave an accepted message waiting.
  const bool delivered = QTest::qWaitFor([&] { return arrived().size() >= 2 && Read(archive).waiting.empty(); }, 120000);
  // Asks the process to end, unlike the SIGKILL above, and the wait after it makes its standard
  // error complete.
  collect.process.terminate();
  ASSERT_TRUE(collect.process.waitForFinished(30000));
  const QString err = QString::fromUtf8(collect.process.readAllStandardError());
  ASSERT_TRUE(delivered) << arrived().join(" | ").toStdString() << "\n"
                         << Read(archive).waiting.size() << " waiting\n" << err.toStdString();
  // Comparing the whole list checks order and number at once: a repeated raise would make three
  // entries and fail.
  EXPECT_EQ(arrived(), (QStringList{kRaised, kCleared})) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, MessagesKeptTest, ::testing::ValuesIn(kWays),
                         [](const auto& info) { return std::string(info.param.name); });

// A message the archive refuses waits in memory, says why, and is stored again;
// its problem is archived as told only with it.
TEST(MessagesStoreTest, ARefusedStoreKeepsTheProblemUntoldAndIsTriedAgain) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString archive = dir.filePath("archive.sqlite");
  QString error;
  ASSERT_TRUE(ArchiveStore::Open(archive, false, &error)) << error.toStdString();  // the tables
  // Changes the archive from outside the notifier, on a connection that lives for one statement.
  // The handle is emptied before removeDatabase for the same reason as in Read().
  const auto sql = [&](const QString& statement) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "refuse");
    db.setDatabaseName(archive);
    bool ok = db.open() && QSqlQuery(db).exec(statement);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("refuse");
    return ok;
  };
  // SQLite aborts each insert into this table with the given text as its error, while reads and
  // other tables go on working. The text is what the checks look for.
  ASSERT_TRUE(sql("CREATE TRIGGER refuse BEFORE INSERT ON outgoing BEGIN SELECT RAISE(ABORT, 'disk full'); END"));

  const int port = FreePort(kPushHost);
  PushReceiver push(port);
  ASSERT_TRUE(push.Up());
  NotifySettings n;
  n.plant = "Dach";
  n.archive = archive;
  n.push = PushServer{push.Url().toStdString(), "", ""};
  n.storeRetry = std::chrono::milliseconds(100);
  QStringList said;
  // The notifier may speak from a thread of its own, so the list is locked on both sides. Both are
  // declared before the notifier and so outlive it.
  std::mutex saidMutex;
  n.say = [&](const QString& line) {
    std::lock_guard lock(saidMutex);
    said << line;
  };
  Notifier notifier(n);
  ProblemEvent e;
  e.id = ProblemId::Inverter(5);
  e.problem = true;
  notifier.Send(ProblemMessage("Dach", e), Notifier::Told{"inverter_5", {true, 1'780'000'000}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.Status().lastProblem.find("disk full") != std::string::npos; }, 60000))
      << notifier.Status().lastProblem;
  EXPECT_EQ(notifier.Status().waiting, 1);
  // The receiver is up, so an empty list shows that a message is not sent before it is stored.
  EXPECT_TRUE(push.titles.isEmpty());
  EXPECT_TRUE(Read(archive).told.empty());

  ASSERT_TRUE(sql("DROP TRIGGER refuse"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return push.titles.size() == 1 && notifier.Status().waiting == 0; }, 60000));
  EXPECT_EQ(push.titles[0], kRaised);
  EXPECT_TRUE(notifier.Status().lastProblem.empty());
  EXPECT_TRUE(Read(archive).told.at("inverter_5").problem);
  notifier.Stop();
  std::lock_guard lock(saidMutex);
  // Stores are retried every 100 ms while the trigger stands, yet the refusal must be said once
  // and not per attempt.
  EXPECT_EQ(said.filter("disk full").size(), 1) << said.join('\n').toStdString();
}
}  // namespace
