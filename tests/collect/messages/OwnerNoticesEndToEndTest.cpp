// The service in this process against the in-process logger simulator and a
// real mail server on loopback: a faulted inverter reaches the owner's mailbox
// and so does its all-clear, and delivery never holds up the block sequence.

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>

#include "CollectService.h"
#include "FreePort.h"
#include "LinkFrames.h"
#include "LinkHealth.h"
#include "LoopbackAddresses.h"
#include "OwnerNotices.h"
#include "SimServer.h"
#include "SmtpTestServer.h"
#include "TestSupport.h"

namespace {
constexpr const char* kMailAddress = Loopback("OwnerNoticesEndToEndTest", "mail server");
constexpr const char* kSimAddress = Loopback("OwnerNoticesEndToEndTest", "simulator");
// Accepts and never answers.
constexpr const char* kMuteMailAddress = Loopback("OwnerNoticesEndToEndTest", "mute mail server");
const LoggerTime kNoon{2024, 6, 21, 12, 0};

class OwnerNoticesTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    LinkHealth.Clear();
    ASSERT_TRUE(dir.isValid());
  }
  CollectSettings Service() const {
    CollectSettings s;
    s.loggerHost = kSimAddress;
    s.loggerPort = kLoggerPort;
    s.plant = "roof";
    s.archive = dir.filePath("archive.sqlite");
    s.cycleTickMs = 50;
    s.blockTickMs = 30;
    return s;
  }
  NotifySettings Mail(const QString& host, int port, const QString& caFile) const {
    NotifySettings n;
    n.plant = "roof";
    MailServer m;
    m.host = host.toStdString();
    m.port = port;
    m.user = "anlage";
    m.password = "geheim";
    m.caFile = caFile.toStdString();
    m.from = "anlage@example.org";
    m.to = {"owner@example.org"};
    n.mail = m;
    n.archive = dir.filePath("archive.sqlite");
    n.say = [](const QString&) {};
    return n;
  }
  static std::unique_ptr<SimServer> Sim(std::vector<int> faults) {
    PlantConfig plant{6, 10.0, true, 5};
    plant.inverterFaults = std::move(faults);
    auto sim = std::make_unique<SimServer>(SimLogger(plant, FaultSettings{}), SimClock(kNoon, 30.0), kSimAddress,
                                           kLoggerPort);
    sim->Start();
    return sim;
  }
  QTemporaryDir dir;
};

TEST_F(OwnerNoticesTest, AFaultedInverterAndItsAllClearReachTheMailbox) {
  const int port = FreePort(kMailAddress);
  SmtpTestServer mail(kMailAddress, port, SmtpTestServer::Mode::StartTls, "anlage", "geheim");
  QString error;
  ASSERT_TRUE(mail.Start(&error)) << error.toStdString();
  auto sim = Sim({2});
  testing::internal::CaptureStderr();
  CollectService service(Service());
  OwnerNotices notices({"roof", 0, std::nullopt}, service,
                       std::make_unique<Notifier>(Mail(kMailAddress, port, mail.CaFile())), {});
  QObject::connect(&service.Alerts(), &ServiceAlerts::problemChanged, &notices, &OwnerNotices::ProblemChanged);
  service.Start();
  const bool raised = QTest::qWaitFor([&] { return mail.MessageFiles().size() == 1; }, 40000);
  sim.reset();
  sim = Sim({});  // the fault is lifted
  const bool cleared = QTest::qWaitFor([&] { return mail.MessageFiles().size() == 2; }, 40000);
  notices.Stop();
  service.Shutdown();
  sim->Stop();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(raised) << err;
  ASSERT_TRUE(cleared) << err;
  EXPECT_EQ(DecodedHeader(mail.Message(0), "Subject"),
            "Anlage roof: Wechselrichter 2 liefert deutlich weniger als die anderen");
  EXPECT_EQ(DecodedHeader(mail.Message(1), "Subject"), "Anlage roof: Wechselrichter 2 wieder in Ordnung");
  EXPECT_EQ(mail.MessageFiles().size(), 2);
}

TEST_F(OwnerNoticesTest, AMailServerThatNeverAnswersDoesNotHoldUpTheSequences) {
  QTcpServer mute;  // takes the connection and never says a word
  ASSERT_TRUE(mute.listen(QHostAddress(kMuteMailAddress), 0));
  auto sim = Sim({2});
  testing::internal::CaptureStderr();
  CollectService service(Service());
  OwnerNotices notices({"roof", 0, std::nullopt}, service,
                       std::make_unique<Notifier>(Mail(kMuteMailAddress, mute.serverPort(), "")), {});
  QObject::connect(&service.Alerts(), &ServiceAlerts::problemChanged, &notices, &OwnerNotices::ProblemChanged);
  long raisedAt = -1;
  QObject::connect(&service.Alerts(), &ServiceAlerts::problemChanged, [&](const QString&, bool problem) {
    if (problem) raisedAt = LinkHealth.sequences;
  });
  service.Start();
  // The message is handed over, its attempt hangs on the mute server, and
  // the sequences after the one that raised it still end.
  const bool ordered = QTest::qWaitFor(
      [&] { return raisedAt >= 0 && mute.hasPendingConnections() && LinkHealth.sequences >= raisedAt + 3; }, 60000);
  const NotifyStatus status = notices.Status();
  QElapsedTimer stopping;
  stopping.start();
  notices.Stop();
  const qint64 stopMs = stopping.elapsed();
  service.Shutdown();
  sim->Stop();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ordered) << "raised at sequence " << raisedAt << ", now " << LinkHealth.sequences << "\n" << err;
  EXPECT_EQ(status.waiting, 1);
  EXPECT_TRUE(status.lastProblem.empty());  // the attempt has not ended
  EXPECT_LT(stopMs, 2000);                  // SIGTERM's bound on ending delivery
}

// A restart after the raised problem was told: the service starts with what
// it told, so the all-clear follows when the fault is gone meanwhile, and a
// fault still there is told neither cleared nor raised again.
struct RestartCase {
  const char* name;
  std::vector<int> faultsAfter;
  std::vector<std::string> subjects;
};

const RestartCase kRestartCases[] = {
    {"FaultLiftedDuringTheRestart", {},
     {"Anlage roof: Wechselrichter 2 liefert deutlich weniger als die anderen",
      "Anlage roof: Wechselrichter 2 wieder in Ordnung"}},
    {"FaultStillThere", {2}, {"Anlage roof: Wechselrichter 2 liefert deutlich weniger als die anderen"}},
};

class OwnerNoticesRestartTest : public OwnerNoticesTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(OwnerNoticesRestartTest, TheAllClearOfAProblemToldBeforeTheRestart) {
  const RestartCase& c = GetParam();
  const int port = FreePort(kMailAddress);
  SmtpTestServer mail(kMailAddress, port, SmtpTestServer::Mode::StartTls, "anlage", "geheim");
  QString error;
  ASSERT_TRUE(mail.Start(&error)) << error.toStdString();
  const NotifySettings notify = Mail(kMailAddress, port, mail.CaFile());
  testing::internal::CaptureStderr();
  // Runs the service with the messages it told before, until `done` (given the
  // sequences of this run).
  const auto run = [&](std::vector<int> faults, const std::function<bool(const CollectService&, long)>& done) {
    auto sim = Sim(std::move(faults));
    const std::map<std::string, ReportedProblem> restored =
        Notifier::LoadReported(*Service().archive, "roof", &error);
    CollectService service(Service());
    service.Alerts().Restore(OpenReported(restored));
    OwnerNotices notices({"roof", 0, std::nullopt}, service, std::make_unique<Notifier>(notify), restored);
    QObject::connect(&service.Alerts(), &ServiceAlerts::problemChanged, &notices, &OwnerNotices::ProblemChanged);
    const long start = LinkHealth.sequences;
    service.Start();
    // A bound, not a timing: five compressed cycles take about 15 s on a quiet
    // machine and slowed past 40 s beside the relay's end-to-end run.
    const bool reached = QTest::qWaitFor([&] { return done(service, LinkHealth.sequences - start); }, 120000);
    notices.Stop();
    service.Shutdown();
    sim->Stop();
    return reached;
  };
  const bool raised = run({2}, [&](const CollectService&, long) { return mail.MessageFiles().size() == 1; });
  bool stillRaised = false;
  const bool after = run(c.faultsAfter, [&](const CollectService& service, long sequences) {
    stillRaised = service.State().inverterProblems[1];
    // Five sequences are more than the rule needs to raise a flag again.
    return int(mail.MessageFiles().size()) == int(c.subjects.size()) && sequences >= 5;
  });
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(raised) << err;
  ASSERT_TRUE(after) << err;
  // The service and its notifier have stopped: a message that should not come had its moment.
  std::vector<std::string> subjects;
  for (int i = 0; i < mail.MessageFiles().size(); ++i) subjects.push_back(DecodedHeader(mail.Message(i), "Subject").toStdString());
  EXPECT_EQ(subjects, c.subjects) << err;
  EXPECT_EQ(stillRaised, !c.faultsAfter.empty());
}

INSTANTIATE_TEST_SUITE_P(Restart, OwnerNoticesRestartTest, ::testing::ValuesIn(kRestartCases),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
