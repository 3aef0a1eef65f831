// The service in this process against the in-process logger simulator and a
// real mosquitto broker: what it publishes, retained, and how it lives through
// a broker that restarts or refuses its login. The minute runs faster here
// (short timer ticks, a fast logger clock); the schedule is the monitor's.

#include <algorithm>
#include <QJsonDocument>
#include <QProcess>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <bitset>
#include <map>

#include "ArchiveStore.h"
#include "CollectService.h"
#include "LinkFrames.h"
#include "LinkHealth.h"
#include "LoopbackAddresses.h"
#include "MqttTestSupport.h"
#include "PlantPerformance.h"
#include "SimArchiveFill.h"
#include "SimServer.h"
#include "StderrCapture.h"
#include "TestSupport.h"

namespace {
constexpr const char* kBrokerAddress = Loopback("CollectMqttEndToEndTest", "broker");
constexpr const char* kSimAddress = Loopback("CollectMqttEndToEndTest", "simulator");
// Nobody answers there.
constexpr const char* kSilentAddress = Loopback("CollectMqttEndToEndTest", "logger nobody serves");
const LoggerTime kNoon{2024, 6, 21, 12, 0};

QJsonObject Json(const std::string& payload) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class CollectMqtt : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    LinkHealth.Clear();
    ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  }

  CollectSettings Settings(const char* logger = kSimAddress) const {
    CollectSettings s;
    s.loggerHost = logger;
    s.loggerPort = kLoggerPort;
    s.plant = "roof";
    s.topic = "quorvan/roof";
    s.discoveryPrefix = "homeassistant";
    s.version = "test";
    s.cycleTickMs = 50;
    s.blockTickMs = 30;
    MqttSettings m;
    m.host = kBrokerAddress;
    m.port = std::uint16_t(broker.port());
    m.clientId = "quorvan-roof";
    m.willTopic = "quorvan/roof/status";
    s.mqtt = m;
    return s;
  }

  static SimServer* FrozenSim(int counters) {
    return new SimServer(SimLogger(PlantConfig{counters, 10.0, true, 7}, FaultSettings{}), SimClock(kNoon, 0.0),
                         kSimAddress, kLoggerPort);
  }

  MosquittoBroker broker{kBrokerAddress};
};

TEST_F(CollectMqtt, PublishesTheLoggersFiguresRetainedWithDiscoveryAndOnline) {
  std::unique_ptr<SimServer> sim(FrozenSim(12));
  sim->Start();
  MqttProbe probe(kBrokerAddress, broker.port());
  ASSERT_TRUE(probe.connected());
  CollectService service(Settings());
  service.Start();
  // The health follows the states of the sequence.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto health = probe.Last("quorvan/roof/health");
        return health && Json(*health)["cycles"].toInt() == 1;
      },
      30000));

  const PlantDataImage logger = sim->DataSet();
  EXPECT_EQ(probe.Last("quorvan/roof/state"), StatePayload(PlantValuesOf(logger)));
  for (int k = 1; k <= 12; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(probe.Last("quorvan/roof/inverter/" + std::to_string(k) + "/state"),
              InverterStatePayload(InverterValuesOf(logger, k)));
    EXPECT_EQ(probe.Last("quorvan/roof/inverter/" + std::to_string(k) + "/problem"), "OFF");
  }
  EXPECT_TRUE(probe.Topics("quorvan/roof/inverter/13/").empty());
  EXPECT_EQ(probe.Last("quorvan/roof/status"), "online");
  EXPECT_EQ(probe.Last("quorvan/roof/problem/logger"), "OFF");
  const QJsonObject health = Json(*probe.Last("quorvan/roof/health"));
  EXPECT_EQ(health["cycles"].toInt(), 1);
  EXPECT_EQ(health["blocks_received"].toInt(), 30);
  EXPECT_EQ(health["blocks_missed"].toInt(), 0);
  EXPECT_TRUE(health["last_cycle"].isString());

  // Retained: a client that comes later gets everything at once.
  MqttProbe late(kBrokerAddress, broker.port());
  ASSERT_TRUE(late.WaitFor("quorvan/roof/state", StatePayload(PlantValuesOf(logger)), 30000));
  EXPECT_TRUE(late.WaitFor("quorvan/roof/status", "online", 30000));
  // Retained messages come in the broker's order, not the publisher's.
  const std::string sensors = "homeassistant/sensor/quorvan_roof/", flags = "homeassistant/binary_sensor/quorvan_roof/";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return late.Topics(sensors).size() >= 13 + 12 * 3 && late.Topics(flags).size() >= 1 + 12; }, 30000));
  late.Settled();  // and nothing more
  EXPECT_EQ(late.Topics(sensors).size(), 13u + 12 * 3);
  EXPECT_EQ(late.Topics(flags).size(), 1u + 12);

  service.Shutdown();
  EXPECT_TRUE(probe.WaitFor("quorvan/roof/status", "offline", 30000));
  sim->Stop();
}

TEST_F(CollectMqtt, LogsInWithUserAndPasswordAndSaysOnceWhenRefused) {
  broker.Stop();
  ASSERT_TRUE(broker.AddUser("collector", "s3cret word"));
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  std::unique_ptr<SimServer> sim(FrozenSim(3));
  sim->Start();
  MqttProbe probe(kBrokerAddress, broker.port(), "#", "collector", "s3cret word");
  ASSERT_TRUE(probe.connected());

  {  // A wrong password: refused, said once, and the cycle goes on.
    CollectSettings s = Settings();
    s.mqtt->user = "collector";
    s.mqtt->password = "wrong";
    testing::internal::CaptureStderr();
    CollectService service(s);
    const int opened = broker.ConnectionsOpened();
    service.Start();
    const bool cycled = QTest::qWaitFor([] { return LinkHealth.sequences >= 1; }, 30000);
    (void)QTest::qWaitFor([&] { return broker.ConnectionsOpened() >= opened + 3; }, 30000);  // a few reconnect attempts
    service.Shutdown();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(cycled);
    EXPECT_EQ(Count(err, "refused the connection"), 1) << err;
    EXPECT_EQ(err.find("wrong"), std::string::npos) << "the password is never shown";
    EXPECT_FALSE(probe.Last("quorvan/roof/status"));
  }

  LinkHealth.Clear();
  CollectSettings s = Settings();
  s.mqtt->user = "collector";
  s.mqtt->password = "s3cret word";
  CollectService service(s);
  service.Start();
  EXPECT_TRUE(probe.WaitFor("quorvan/roof/status", "online", 30000));
  service.Shutdown();
  EXPECT_TRUE(probe.WaitFor("quorvan/roof/status", "offline", 30000));
  sim->Stop();
}

TEST_F(CollectMqtt, RecoversFromABrokerRestartAndPublishesItsStatesAgain) {
  std::unique_ptr<SimServer> sim(FrozenSim(4));
  sim->Start();
  CollectService service(Settings());
  service.Start();
  {
    MqttProbe probe(kBrokerAddress, broker.port());
    ASSERT_TRUE(probe.WaitFor("quorvan/roof/state", "", 30000));
  }
  StderrCapture capture;
  broker.Stop();  // the broker keeps nothing: everything retained is gone
  // The broker comes back once the service has noticed it gone.
  const bool noticed = QTest::qWaitFor([&] { return Count(capture.Text(), "was lost") >= 1; }, 30000);
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  MqttProbe probe(kBrokerAddress, broker.port());
  const bool back = probe.WaitFor("quorvan/roof/state", StatePayload(PlantValuesOf(sim->DataSet())), 30000);
  const std::string err = capture.End();
  EXPECT_TRUE(noticed) << err;
  EXPECT_TRUE(back);
  EXPECT_TRUE(probe.WaitFor("quorvan/roof/status", "online", 30000));
  EXPECT_TRUE(probe.WaitFor("homeassistant/sensor/quorvan_roof/power_w/config", "", 30000));
  EXPECT_TRUE(probe.WaitFor("quorvan/roof/inverter/4/state", "", 30000));
  EXPECT_EQ(Count(err, "was lost"), 1) << err;
  EXPECT_EQ(Count(err, "connected to the MQTT broker again"), 1) << err;
  // After the outage, the goodbye is as clean as from a fresh start: one
  // `offline`, and a disconnect the broker takes as asked for (no will).
  service.Shutdown();
  sim->Stop();
  probe.WaitFor("quorvan/roof/status", "offline", 30000);
  probe.Settled();  // a will the broker would send has come by then
  EXPECT_EQ(probe.All("quorvan/roof/status"), (std::vector<std::string>{"online", "offline"}));
}

// The states turn unavailable while the logger is silent (the data topic
// goes offline), the logger's own problem stays available, and Home
// Assistant's birth message brings the discovery configs again.
TEST_F(CollectMqtt, DataOfflineWhileTheLoggerIsSilentAndDiscoveryAgainOnTheBirthMessage) {
  CollectSettings s = Settings();
  s.loggerSilence = std::chrono::milliseconds(1500);
  std::unique_ptr<SimServer> sim(FrozenSim(3));
  sim->Start();
  MqttProbe probe(kBrokerAddress, broker.port());
  CollectService service(s);
  service.Start();
  ASSERT_TRUE(probe.WaitFor("quorvan/roof/data", "online", 30000));
  ASSERT_TRUE(probe.WaitFor("homeassistant/sensor/quorvan_roof/power_w/config", "", 30000));
  const std::size_t configs = probe.All("homeassistant/sensor/quorvan_roof/power_w/config").size();
  QProcess birth;
  birth.start("mosquitto_pub", {"-h", kBrokerAddress, "-p", QString::number(broker.port()), "-t",
                                "homeassistant/status", "-m", "online"});
  ASSERT_TRUE(birth.waitForFinished(5000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return probe.All("homeassistant/sensor/quorvan_roof/power_w/config").size() == configs + 1; }, 30000));

  sim.reset();  // the logger falls silent
  ASSERT_TRUE(probe.WaitFor("quorvan/roof/problem/logger", "ON", 30000));
  EXPECT_TRUE(probe.WaitFor("quorvan/roof/data", "offline", 30000));
  EXPECT_EQ(probe.Last("quorvan/roof/status"), "online");

  // It answers again: the data goes online only after the first fresh state.
  const std::size_t before = probe.Arrivals().size();
  sim.reset(FrozenSim(3));
  sim->Start();
  ASSERT_TRUE(probe.WaitFor("quorvan/roof/data", "online", 60000));
  service.Shutdown();
  EXPECT_EQ(probe.All("quorvan/roof/data"), (std::vector<std::string>{"offline", "online", "offline", "online"}));
  const std::vector<std::string> arrivals = probe.Arrivals();
  const auto from = arrivals.begin() + std::ptrdiff_t(before);
  const auto online = std::find(from, arrivals.end(), "quorvan/roof/data online");
  const auto state = std::find_if(from, arrivals.end(), [](const std::string& a) { return a.rfind("quorvan/roof/state ", 0) == 0; });
  EXPECT_LT(state, online) << "no fresh state before the data went online";
}

TEST_F(CollectMqtt, LoggerFlagRisesOnTheTickWhileNoSequenceRunsAndClearsAtTheAnswer) {
  CollectSettings s = Settings(kSilentAddress);
  s.loggerSilence = std::chrono::milliseconds(1500);
  MqttProbe probe(kBrokerAddress, broker.port());
  testing::internal::CaptureStderr();
  CollectService service(s);
  service.Start();
  ASSERT_TRUE(probe.WaitFor("quorvan/roof/problem/logger", "OFF", 30000));
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(probe.WaitFor("quorvan/roof/problem/logger", "ON", 30000));
  EXPECT_EQ(LinkHealth.sequences, 0);
  EXPECT_TRUE(service.State().loggerProblem);

  // A logger appears at that address: the next block-1 answer clears the flag.
  SimServer sim(SimLogger(PlantConfig{3, 10.0, true, 7}, FaultSettings{}), SimClock(kNoon, 0.0), kSilentAddress,
                kLoggerPort);
  sim.Start();
  EXPECT_TRUE(probe.WaitFor("quorvan/roof/problem/logger", "OFF", 30000));
  service.Shutdown();
  sim.Stop();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(err, "has not answered"), 1) << err;
  EXPECT_EQ(probe.All("quorvan/roof/problem/logger"), (std::vector<std::string>{"OFF", "ON", "OFF"}));
}

// Several minutes from a logger with faults: each published state is the
// service's figures of that sequence, and the archive holds the same.
TEST_F(CollectMqtt, ArchiveAndPublishedFiguresAgreeOverFaultySequences) {
  FaultSettings faults;
  faults.drop = 0.03;
  faults.corrupt = 0.03;
  faults.truncate = 0.02;
  faults.wrongBlock = 0.02;
  // A logger minute of 1 s: each resync request finds a new minute.
  SimServer sim(SimLogger(PlantConfig{6, 10.0, true, 3}, faults), SimClock(kNoon, 60.0), kSimAddress, kLoggerPort);
  sim.Start();
  QTemporaryDir dir;
  CollectSettings s = Settings();
  s.archive = dir.filePath("archive.sqlite");
  MqttProbe probe(kBrokerAddress, broker.port(), "quorvan/roof/state");

  struct Seen {
    std::bitset<32> received;
    PlantValues values;
  };
  std::vector<Seen> seen;
  CollectService service(s);
  QObject::connect(&service, &CollectService::refreshed,
                   [&] { seen.push_back({LinkHealth.sequenceReceived, service.State().plant}); });
  service.Start();
  const auto wholeSeen = [&] {
    return std::count_if(seen.begin(), seen.end(), [](const Seen& x) { return ReceivedEveryValueBlock(x.received); });
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 5 && wholeSeen() >= 2; }, 60000))
      << seen.size() << " sequences";
  service.Shutdown();
  sim.Stop();
  // Only sequences that received every block of the values are published: a
  // state never mixes two minutes.
  std::vector<std::size_t> whole;
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (ReceivedEveryValueBlock(seen[i].received)) whole.push_back(i);
  ASSERT_FALSE(whole.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return probe.All("quorvan/roof/state").size() >= whole.size(); }, 30000));

  const std::vector<std::string> published = probe.All("quorvan/roof/state");
  ASSERT_EQ(published.size(), whole.size());
  QString error;
  const auto store = ArchiveStore::Open(*s.archive, true, &error);
  ASSERT_TRUE(store) << error.toStdString();
  std::string csv;
  ASSERT_TRUE(store->ExportCsv("roof", CsvQuery{ArchiveRecord::Cycles, {}, {}, QDate(2024, 6, 21), {}}, csv, &error))
      << error.toStdString();
  std::map<std::string, std::string> cycles;  // time -> "power,today"
  for (const QString& line : QString::fromStdString(csv).split("\r\n", Qt::SkipEmptyParts).mid(1)) {
    const QStringList f = line.split(',');
    cycles[f[0].toStdString()] = (f[1] + "," + f[2]).toStdString();
  }
  int compared = 0;
  for (std::size_t j = 0; j < whole.size(); ++j) {
    const std::size_t i = whole[j];
    SCOPED_TRACE(i);
    EXPECT_EQ(published[j], StatePayload(seen[i].values));
    if (!seen[i].values.time) continue;
    // A later sequence of the same minute overwrites the row.
    if (i + 1 < seen.size() && seen[i + 1].values.time == seen[i].values.time) continue;
    const QJsonObject state = Json(published[j]);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%lld,%.2f", static_cast<long long>(state["power_w"].toInteger()),
                  state["today_kwh"].toDouble());
    EXPECT_EQ(cycles[*seen[i].values.time], expected);
    ++compared;
  }
  EXPECT_GE(compared, 2);
}
}  // namespace

namespace {
TEST_F(CollectMqtt, YesterdaysPerformanceOnceADayWithTheInvertersLosses) {
  // Three weeks before the simulator's day already archived.
  const PlantConfig plant{12, 10.0, true, 7};
  QTemporaryDir dir;
  CollectSettings s = Settings();
  s.archive = dir.filePath("archive.sqlite");
  {
    QString error;
    const auto store = ArchiveStore::Open(*s.archive, false, &error);
    ASSERT_TRUE(store) << error.toStdString();
    ASSERT_TRUE(FillArchive(*store, "roof", plant, LoggerTime{2024, 5, 31, 0, 0}, LoggerTime{2024, 6, 20, 0, 0}, &error))
        << error.toStdString();
  }
  auto sim = std::make_unique<SimServer>(SimLogger(plant, FaultSettings{}), SimClock(kNoon, 30.0), kSimAddress,
                                         kLoggerPort);
  sim->Start();
  MqttProbe probe(kBrokerAddress, broker.port());
  CollectService service(s);
  service.Start();
  const bool published = QTest::qWaitFor([&] { return probe.Last("quorvan/roof/performance").has_value(); }, 30000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return LinkHealth.sequences >= 3; }, 30000));
  service.Shutdown();
  sim->Stop();
  ASSERT_TRUE(published);
  // Once a day: later sequences of the same day publish it no more.
  EXPECT_EQ(probe.All("quorvan/roof/performance").size(), 1u);

  QString error;
  const auto store = ArchiveStore::Open(*s.archive, true, &error);
  ASSERT_TRUE(store) << error.toStdString();
  const std::optional<PerformanceYesterday> yesterday = ReadPerformanceYesterday(*store, "roof", {2024, 6, 20}, &error);
  ASSERT_TRUE(yesterday) << error.toStdString();
  ASSERT_TRUE(yesterday->performanceRatio);
  EXPECT_EQ(probe.Last("quorvan/roof/performance"), PerformancePayload(*yesterday));
  EXPECT_EQ(Json(*probe.Last("quorvan/roof/performance"))["date"].toString(), "2024-06-20");
  // Read once the new day's first rows are archived: yesterday has ended, so its inverters count.
  EXPECT_TRUE(Json(*probe.Last("quorvan/roof/performance"))["lost_kwh"].isDouble());
  EXPECT_EQ(probe.Last("quorvan/roof/problem/performance"), "OFF");
  EXPECT_TRUE(probe.Last("homeassistant/sensor/quorvan_roof/performance_ratio/config").has_value());
  EXPECT_TRUE(probe.Last("homeassistant/binary_sensor/quorvan_roof/problem_performance/config").has_value());
}

// An inverter that produces nothing at noon is flagged after three producing
// sequences, on the broker and in the archive.
TEST_F(CollectMqtt, AFaultedInverterIsFlaggedAndArchived) {
  PlantConfig plant{6, 10.0, true, 5};
  plant.inverterFaults = {2};
  SimServer sim(SimLogger(plant, FaultSettings{}), SimClock(kNoon, 30.0), kSimAddress, kLoggerPort);
  sim.Start();
  QTemporaryDir dir;
  CollectSettings s = Settings();
  s.archive = dir.filePath("archive.sqlite");
  MqttProbe probe(kBrokerAddress, broker.port());
  testing::internal::CaptureStderr();
  CollectService service(s);
  service.Start();
  const bool flagged = probe.WaitFor("quorvan/roof/inverter/2/problem", "ON", 40000);
  const long sequences = LinkHealth.sequences;
  service.Shutdown();
  sim.Stop();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(flagged) << err;
  EXPECT_GE(sequences, 3);
  EXPECT_EQ(probe.All("quorvan/roof/inverter/2/problem").front(), "OFF");
  EXPECT_EQ(probe.Last("quorvan/roof/inverter/1/problem"), "OFF");
  EXPECT_EQ(Count(err, "inverter 2: far below the others"), 1) << err;

  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "alerts");
    db.setDatabaseName(*s.archive);
    ASSERT_TRUE(db.open());
    QSqlQuery q("SELECT subject, problem, stamp FROM alerts WHERE plant_id = (SELECT id FROM plants WHERE plant = 'roof')", db);
    ASSERT_TRUE(q.next()) << "no alert archived";
    EXPECT_EQ(q.value(0).toString(), "inverter_2");
    EXPECT_EQ(q.value(1).toInt(), 1);
    EXPECT_TRUE(q.value(2).toString().startsWith("2024-06-21T12:")) << q.value(2).toString().toStdString();
  }
  QSqlDatabase::removeDatabase("alerts");
}
}  // namespace

namespace {
TEST_F(CollectMqtt, TlsWithTheBrokersCa) {
  broker.Stop();
  const QString ca = broker.EnableTls();
  ASSERT_FALSE(ca.isEmpty()) << broker.error().toStdString();
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  MqttProbe probe(kBrokerAddress, broker.port(), "#", {}, {}, ca.toStdString());
  ASSERT_TRUE(probe.connected());
  CollectSettings s = Settings(kSilentAddress);
  s.mqtt->caFile = ca.toStdString();
  CollectService service(s);
  service.Start();
  EXPECT_TRUE(probe.WaitFor("quorvan/roof/status", "online", 30000));
  service.Shutdown();
  EXPECT_TRUE(probe.WaitFor("quorvan/roof/status", "offline", 30000));
}

// The broker comes up after the service: it connects within the back-off,
// having said once that it cannot.
TEST_F(CollectMqtt, BrokerDownAtStart) {
  broker.Stop();
  StderrCapture capture;
  CollectSettings s = Settings(kSilentAddress);
  s.mqtt->reportAfter = std::chrono::milliseconds(1000);
  CollectService service(s);
  service.Start();
  // The broker comes up once the service has said that it cannot connect.
  const bool said = QTest::qWaitFor([&] { return Count(capture.Text(), "no connection to the MQTT broker") >= 1; }, 30000);
  ASSERT_TRUE(broker.Start()) << broker.error().toStdString();
  MqttProbe probe(kBrokerAddress, broker.port());
  const bool online = probe.WaitFor("quorvan/roof/status", "online", 30000);
  service.Shutdown();
  const std::string err = capture.End();
  EXPECT_TRUE(said) << err;
  EXPECT_TRUE(online);
  EXPECT_EQ(Count(err, "no connection to the MQTT broker"), 1) << err;
  EXPECT_EQ(Count(err, "connected to the MQTT broker again"), 1) << err;
}
}  // namespace

namespace {
// After a TLS failure the library may give up; the client is then made anew
// once the connection has been down long enough, and connects when it can.
TEST_F(CollectMqtt, ANewClientAfterATlsFailure) {
  MosquittoBroker tlsBroker(kBrokerAddress);
  const QString ca = tlsBroker.EnableTls();
  ASSERT_FALSE(ca.isEmpty()) << tlsBroker.error().toStdString();
  CollectSettings s = Settings(kSilentAddress);
  s.mqtt->caFile = ca.toStdString();  // TLS against the plain broker: the handshake fails
  s.mqtt->restartAfter = std::chrono::milliseconds(2000);
  testing::internal::CaptureStderr();
  CollectService service(s);
  service.Start();
  QTest::qWait(1500);
  broker.Stop();
  QTest::qWait(500);
  // The same port, now with TLS.
  ASSERT_TRUE(tlsBroker.StartOnPort(broker.port())) << tlsBroker.error().toStdString();
  MqttProbe probe(kBrokerAddress, tlsBroker.port(), "#", {}, {}, ca.toStdString());
  const bool online = probe.WaitFor("quorvan/roof/status", "online", 30000);
  service.Shutdown();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(online) << err;
}
}  // namespace

namespace {
// Fewer inverters configured: their discovery configs are removed (an empty
// retained message), the others stay.
TEST_F(CollectMqtt, DiscoveryFollowsTheConfiguredInverters) {
  MqttProbe probe(kBrokerAddress, broker.port(), "homeassistant/#");
  CollectService service(Settings());
  service.Start();
  {
    std::unique_ptr<SimServer> six(FrozenSim(6));
    six->Start();
    ASSERT_TRUE(probe.WaitFor("homeassistant/binary_sensor/quorvan_roof/inverter_6_problem/config", "", 30000));
    ASSERT_TRUE(QTest::qWaitFor([] { return LinkHealth.sequences >= 1; }, 30000));
    six->Stop();
  }
  std::unique_ptr<SimServer> four(FrozenSim(4));
  four->Start();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return probe.Last("homeassistant/binary_sensor/quorvan_roof/inverter_6_problem/config") == ""; }, 30000));
  service.Shutdown();
  four->Stop();
  EXPECT_EQ(probe.All("homeassistant/sensor/quorvan_roof/inverter_4_power_w/config").size(), 1u);
  EXPECT_EQ(probe.All("homeassistant/sensor/quorvan_roof/inverter_5_year_kwh/config").back(), "");
}
}  // namespace
