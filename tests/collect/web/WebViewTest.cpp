// The web view in-process over loopback: every path's status
// and type, pictures equal to quorvan-render's, payloads equal to the
// publisher's, metrics that parse, the refusals and the limits.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <thread>

#include "ChartScales.h"
#include "FreePort.h"
#include "HttpServer.h"
#include "HttpTestClient.h"
#include "LoopbackAddresses.h"
#include "PlantData.h"
#include "PlantTables.h"
#include "SimClock.h"
#include "SimLogger.h"
#include "Snapshot.h"
#include "TestSupport.h"
#include "Payloads.h"
#include "PlantValues.h"
#include "ViewTable.h"
#include "WebHandler.h"
#include "WebPageText.h"

namespace {
constexpr const char* kHost = Loopback("WebViewTest", "web view");
const std::uint16_t kPort = std::uint16_t(FreePort(kHost));  // the web view takes no port 0

// The service's state over the plant data, as it stands after a sequence.
CollectState StateOf(const PlantDataImage& image) {
  CollectState state;
  state.hasData = true;
  state.plant = PlantValuesOf(image);
  state.inverters = AllInverterValuesOf(image);
  state.health.cycles = 3;
  state.health.blocksReceived = 29;
  state.health.blocksMissed = 1;
  state.health.blocksMissedTotal = 2;
  state.health.dataAgeS = 12;
  state.inverterProblems[2] = true;
  return state;
}

WebSources TestSources() {
  WebSources s;
  s.plant = "roof";
  s.state = [] { return StateOf(PlantData); };
  return s;
}

class WebViewTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    SimLogger logger(PlantConfig{30, 12.5, true, 7}, FaultSettings{});
    PlantData = logger.DataSet(MinuteNumber(LoggerTime{2026, 6, 14, 13, 5, 0}));
    DeriveChartScales();
    view_ = std::make_unique<WebHandler>(TestSources());
    server_ = std::make_unique<HttpServer>(*view_);
    QString error;
    ASSERT_TRUE(server_->Listen(kHost, kPort, &error)) << error.toStdString();
    view_->SequenceEnded();
  }
  void TearDown() override {
    server_.reset();
    view_.reset();
    PlantTest::TearDown();
  }
  static HttpReply Get(const std::string& target) { return Fetch(kHost, kPort, "GET", target); }

  std::unique_ptr<WebHandler> view_;
  std::unique_ptr<HttpServer> server_;
};

TEST_F(WebViewTest, EveryPathAnswersWithItsType) {
  const struct {
    const char* target;
    const char* type;
  } cases[] = {
      {"/", "text/html; charset=utf-8"},
      {"/view/1.png", "image/png"},
      {"/view/9.png?ticked=1,2,17", "image/png"},
      {"/view/10.png?page=24", "image/png"},
      {"/api/state", "application/json"},
      {"/api/inverters", "application/json"},
      {"/api/health", "application/json"},
      {"/metrics", "text/plain; version=0.0.4; charset=utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    HttpReply r = Get(c.target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("content-type"), c.type);
    EXPECT_FALSE(r.Header("cache-control").empty());
    EXPECT_EQ(r.Header("content-length"), std::to_string(r.body.size()));
  }
}

// Writes the plant data as quorvan-render reads it: a snapshot (blocks 2..21)
// and --set for the words of blocks 22..31.
QStringList RenderDataArgs(const QTemporaryDir& dir) {
  const std::vector<std::uint8_t> bytes = SnapshotBytes(PlantData);
  QFile f(dir.filePath("plant.sol"));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  f.close();
  QStringList args{"--snapshot", dir.filePath("plant.sol"), "--bitmaps", QUORVAN_ASSET_DIR};
  for (int block = 22; block <= kLastBlock; ++block)
    for (int word = 0; word < kWordsPerBlock; ++word)
      if (const std::uint32_t v = PlantData.Word(block, word))
        args << "--set" << QStringLiteral("%1:%2=%3").arg(block).arg(word).arg(v);
  return args;
}

TEST_F(WebViewTest, PicturesEqualTheRenderersForTheSameData) {
  QTemporaryDir dir;
  const QStringList data = RenderDataArgs(dir);
  const struct {
    int view;
    const char* query;
    QStringList options;
  } cases[] = {
      {1, "", {}}, {2, "", {}}, {3, "", {}}, {4, "", {}}, {5, "", {}}, {6, "", {}}, {7, "", {}},
      {9, "", {}}, {9, "?ticked=17,2,1", {"--ticked", "1,2,17"}}, {9, "?ticked=none", {"--ticked", "none"}},
      {10, "", {}}, {10, "?page=24", {"--page", "24"}}, {11, "?page=24", {"--page", "24"}}, {12, "", {}},
  };
  for (const auto& c : cases) {
    const std::string target = "/view/" + std::to_string(c.view) + ".png" + c.query;
    SCOPED_TRACE(target);
    const HttpReply r = Get(target);
    ASSERT_EQ(r.status, 200);
    const QImage served = QImage::fromData(QByteArray::fromStdString(r.body), "PNG");
    QProcess render;
    const QString out = dir.filePath(QStringLiteral("view-%1.png").arg(c.view));
    render.start(QString(QUORVAN_BIN_DIR) + "/quorvan-render",
                 data + QStringList{"--view", QString::number(c.view), "--out", out} + c.options);
    ASSERT_TRUE(render.waitForFinished(60000));
    ASSERT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
    const QImage rendered(out);
    ASSERT_EQ(served.size(), QSize(792, 632));
    EXPECT_TRUE(served.convertToFormat(QImage::Format_RGB32) == rendered.convertToFormat(QImage::Format_RGB32));
  }
}

TEST_F(WebViewTest, PicturesAreDrawnOncePerSequenceAndLeaveTheLiveDataAlone) {
  PlantData.SetWord(2, 24, 0);  // the yearly chart writes a month count of 1 back when it draws
  const PlantDataImage before = PlantData;
  const HttpReply first = Get("/view/3.png");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(view_->PicturesDrawn(), 1);
  EXPECT_EQ(Get("/view/3.png").body, first.body);
  EXPECT_EQ(Get("/view/3.png?page=24&ticked=5").status, 200);  // options the page does not use: the same picture
  EXPECT_EQ(view_->PicturesDrawn(), 1);
  EXPECT_TRUE(PlantData.Area32 == before.Area32 && PlantData.Area16 == before.Area16);

  view_->SequenceEnded();
  EXPECT_EQ(Get("/view/3.png").status, 200);
  EXPECT_EQ(view_->PicturesDrawn(), 2);
}

TEST_F(WebViewTest, PayloadsAreThePublishersOwn) {
  const CollectState state = StateOf(PlantData);
  EXPECT_EQ(Get("/api/state").body, StatePayload(state.plant));
  EXPECT_EQ(Get("/api/health").body, HealthPayload(state.health));
  std::string inverters = "[";
  for (const InverterValues& v : state.inverters) inverters += (inverters.size() > 1 ? "," : "") + InverterStatePayload(v);
  EXPECT_EQ(Get("/api/inverters").body, inverters + "]");
  EXPECT_EQ(state.inverters.size(), 30u);
}

// name{label="value"} value, as a scraper reads it.
struct MetricSample {
  std::string name, inverter;
  double value;
};

std::vector<MetricSample> ParseMetrics(const std::string& text, std::map<std::string, std::string>& types) {
  static const QRegularExpression sample(QStringLiteral(R"re(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{inverter="(\d+)"\})? (\S+)$)re"));
  static const QRegularExpression type(QStringLiteral(R"(^# TYPE ([a-z_]+) (gauge|counter)$)"));
  static const QRegularExpression help(QStringLiteral(R"(^# HELP [a-z_]+ \S.*$)"));
  std::vector<MetricSample> out;
  for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts)) {
    if (const auto m = type.match(line); m.hasMatch()) {
      types[m.captured(1).toStdString()] = m.captured(2).toStdString();
      continue;
    }
    if (help.match(line).hasMatch()) continue;
    const auto m = sample.match(line);
    EXPECT_TRUE(m.hasMatch()) << "not a metric line: " << line.toStdString();
    bool ok = false;
    const double v = m.captured(4).toDouble(&ok);
    EXPECT_TRUE(ok) << line.toStdString();
    out.push_back({m.captured(1).toStdString(), m.captured(3).toStdString(), v});
  }
  return out;
}

TEST_F(WebViewTest, MetricsParseAndAgreeWithThePayloads) {
  std::map<std::string, std::string> types;
  const std::vector<MetricSample> samples = ParseMetrics(Get("/metrics").body, types);
  auto value = [&](const std::string& name, const std::string& inverter = "") -> std::optional<double> {
    for (const MetricSample& s : samples)
      if (s.name == name && s.inverter == inverter) return s.value;
    return std::nullopt;
  };
  for (const MetricSample& s : samples) EXPECT_TRUE(types.count(s.name)) << s.name << " has no TYPE line";
  const PlantValues plant = PlantValuesOf(PlantData);
  EXPECT_EQ(value("quorvan_power_watts"), double(plant.powerW));
  EXPECT_EQ(value("quorvan_energy_today_kwh"), plant.todayKwh);
  EXPECT_EQ(value("quorvan_energy_total_kwh"), plant.totalKwh);
  EXPECT_EQ(value("quorvan_module_temperature_max_celsius").has_value(), plant.moduleTempMaxC.has_value());
  EXPECT_TRUE(types.count("quorvan_deviating_inverter"));
  EXPECT_EQ(value("quorvan_blocks_missed_total"), 2);
  EXPECT_EQ(types["quorvan_blocks_missed_total"], "counter");
  EXPECT_EQ(value("quorvan_data_age_seconds"), 12);
  for (int k = 1; k <= 30; ++k) {
    EXPECT_EQ(value("quorvan_inverter_power_watts", std::to_string(k)), CounterPower(k) * 100.0);
    EXPECT_EQ(value("quorvan_inverter_problem", std::to_string(k)), k == 3 ? 1 : 0);
  }
  EXPECT_FALSE(value("quorvan_inverter_power_watts", "31"));
}

TEST_F(WebViewTest, Refusals) {
  const struct {
    const char* method;
    const char* target;
    int status;
  } cases[] = {
      {"POST", "/", 405},
      {"DELETE", "/view/1.png", 405},
      {"PUT", "/nowhere", 405},
      {"GET", "/nowhere", 404},
      {"GET", "/view/1.jpg", 404},
      {"GET", "/view/8.png", 400},
      {"GET", "/view/13.png", 400},
      {"GET", "/view/01.png", 400},
      {"GET", "/view/0.png", 400},
      {"GET", "/view/1.png?page=12", 400},
      {"GET", "/view/9.png?ticked=0", 400},
      {"GET", "/view/9.png?ticked=1,,2", 400},
      {"GET", "/view/9.png?ticked=49", 400},
      {"GET", "/view/1.png?zoom=2", 400},
      {"GET", "/archive/2026-02-30/view/1.png", 400},
      {"GET", "/archive/yesterday/view/1.png", 400},
      {"GET", "/archive/2026-06-01/view/8.png", 400},
      {"GET", "/archive/passwords.csv", 404},
      {"GET", "/../etc/passwd", 404},
      {"GET", "/view/%2e%2e/1.png", 404},
      {"GET", "/archive/..%2f..%2fetc/view/1.png", 404},
      {"GET", "/api/state?x=1", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    HttpReply r = Fetch(kHost, kPort, c.method, c.target);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 405) {
      EXPECT_EQ(r.Header("allow"), "GET, HEAD");
    }
  }
  EXPECT_EQ(Get("/nowhere").body, "Nicht gefunden\n");
}

TEST_F(WebViewTest, HeadSendsTheHeadersOnly) {
  const HttpReply get = Get("/view/7.png");
  RunBesideEventLoop([&] {
    HttpTestConnection c(kHost, kPort);
    c.Send(std::string("HEAD /view/7.png HTTP/1.1\r\nHost: a\r\n\r\nGET /api/state HTTP/1.1\r\nHost: a\r\n\r\n"));
    const HttpReply head = c.Read(true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("content-length"), std::to_string(get.body.size()));
    EXPECT_EQ(head.Header("content-type"), "image/png");
    // The next answer follows at once: no body bytes came in between.
    const HttpReply next = c.Read();
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.Header("content-type"), "application/json");
  });
}

TEST_F(WebViewTest, OverlongRequestLineAndHeadAreRefusedAndClosed) {
  RunBesideEventLoop([&] {
    HttpTestConnection c(kHost, kPort);
    c.Send("GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n");
    const HttpReply r = c.Read();
    EXPECT_EQ(r.status, 414);
    EXPECT_TRUE(r.closed);
    EXPECT_TRUE(c.WaitClosed(std::chrono::seconds(30)));
  });
  RunBesideEventLoop([&] {
    HttpTestConnection c(kHost, kPort);
    std::string head = "GET / HTTP/1.1\r\nHost: a\r\n";
    while (head.size() < 20000) head += "X-Filler: " + std::string(100, 'f') + "\r\n";
    c.Send(head + "\r\n");
    const HttpReply r = c.Read();
    EXPECT_EQ(r.status, 431);
    EXPECT_TRUE(c.WaitClosed(std::chrono::seconds(30)));
  });
}

TEST_F(WebViewTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  RunBesideEventLoop([&] {
    HttpTestConnection c(kHost, kPort);
    for (int i = 0; i < 3; ++i) {
      c.Send("GET /view/1.png HTTP/1.1\r\nHost: a\r\n\r\n");
      const HttpReply r = c.Read();
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.Header("connection"), "keep-alive");
    }
    c.Send("GET /api/state HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(c.Read().status, 200);
    EXPECT_TRUE(c.WaitClosed(std::chrono::seconds(30)));
  });
}

// Sixteen connections at once, at most four of them served for one address;
// a few more of that address wait for one of its slots, the newest beyond
// them gets 503 and is closed, as does the newest beyond sixteen.
TEST_F(WebViewTest, AtMostSixteenConnectionsAndFourFromOneAddress) {
  const std::string hosts[] = {Loopback("WebViewTest", "client 1"), Loopback("WebViewTest", "client 2"),
                               Loopback("WebViewTest", "client 3"), Loopback("WebViewTest", "client 4"),
                               Loopback("WebViewTest", "client 5")};
  const std::string ask = "GET /api/state HTTP/1.1\r\nHost: a\r\n\r\n";
  RunBesideEventLoop([&] {
    const auto refused = [&](const std::string& from) {
      HttpTestConnection extra(kHost, kPort, from);
      const HttpReply r = extra.Read(false, std::chrono::seconds(60));
      return r.status == 503 && extra.WaitClosed(std::chrono::seconds(60));
    };
    std::vector<std::unique_ptr<HttpTestConnection>> idle, waiting;
    for (int i = 0; i < kMaxHttpConnectionsPerAddress; ++i) idle.push_back(std::make_unique<HttpTestConnection>(kHost, kPort, hosts[0]));
    idle.back()->Send(ask);
    EXPECT_EQ(idle.back()->Read().status, 200);
    for (int i = 0; i < kMaxHttpWaitingPerAddress; ++i) waiting.push_back(std::make_unique<HttpTestConnection>(kHost, kPort, hosts[0]));
    waiting.front()->Send(ask);
    EXPECT_TRUE(refused(hosts[0])) << "one more from that address";
    // One of the address's slots frees: its oldest waiting connection is served.
    idle.erase(idle.begin());
    EXPECT_EQ(waiting.front()->Read(false, std::chrono::seconds(60)).status, 200);
    // The other addresses fill the rest; the seventeenth is refused.
    for (int i = kMaxHttpConnectionsPerAddress; i < kMaxHttpConnections; ++i)
      idle.push_back(std::make_unique<HttpTestConnection>(kHost, kPort, hosts[1 + i % 3]));
    idle.back()->Send(ask);
    EXPECT_EQ(idle.back()->Read().status, 200);
    EXPECT_TRUE(refused(hosts[4])) << "a seventeenth";
  });
}

// A request followed by the client's end of data (`nc -N`) is answered, then
// closed: for an answer given at once and for one drawn later.
TEST_F(WebViewTest, AHalfClosedRequestIsAnsweredThenClosed) {
  for (const char* target : {"/api/state", "/view/1.png"}) {
    SCOPED_TRACE(target);
    HttpReply r;
    bool closed = false;
    RunBesideEventLoop([&] {
      HttpTestConnection c(kHost, kPort);
      c.Send(std::string("GET ") + target + " HTTP/1.1\r\nHost: a\r\n\r\n");
      c.HalfClose();
      r = c.Read(false, std::chrono::seconds(60));
      closed = c.WaitClosed(std::chrono::seconds(60));
    });
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.body.empty());
    EXPECT_TRUE(closed);
  }
}

// A silent client and one that stops half-way hold nothing up: the event loop
// keeps its timers, others are served, and both are closed after 10 s.
TEST_F(WebViewTest, SilentAndHalfDoneClientsAreClosedWithoutStallingAnything) {
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(100);
  RunBesideEventLoop([&] {
    const auto start = std::chrono::steady_clock::now();
    HttpTestConnection silent(kHost, kPort), half(kHost, kPort);
    half.Send("GET /view/1.png HTTP/1.1\r\nHo");
    HttpTestConnection other(kHost, kPort);
    other.Send("GET /api/state HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(other.Read().status, 200);
    EXPECT_TRUE(silent.WaitClosed(std::chrono::seconds(30)));
    EXPECT_TRUE(half.WaitClosed(std::chrono::seconds(30)));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(kHttpRequestTimeoutMs - 500));
  });
  EXPECT_GE(ticks, 80);  // the loop ran its 100 ms timer all along
}

TEST_F(WebViewTest, StartPageShowsFiguresProblemsAndAllPages) {
  const HttpReply r = Get("/");
  ASSERT_EQ(r.status, 200);
  const QString page = QString::fromStdString(r.body);
  EXPECT_TRUE(page.contains(QStringLiteral("<meta name=\"viewport\"")));
  EXPECT_TRUE(page.contains(QStringLiteral("akt.Leist:")));
  EXPECT_TRUE(page.contains(QStringLiteral("Wechselrichter 3 liefert deutlich weniger als die anderen")));
  EXPECT_TRUE(page.contains(QStringLiteral("12 s")));
  for (const ViewEntry& v : AllViews())
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"/view/%1.png\"").arg(v.viewId))) << v.viewId;
  EXPECT_FALSE(page.contains(QStringLiteral("http://")) || page.contains(QStringLiteral("https://")));
  EXPECT_TRUE(page.contains(QStringLiteral("Stand: <span id=\"time\">14.06.2026 13:05</span>")));
  EXPECT_EQ(NonGermanFigures(r.body), std::vector<std::string>{});
}

// The start page of plant "roof" on `host`, served from whatever `health` holds.
struct StartPageServer {
  explicit StartPageServer(const char* host) : host(host), view(Sources()), server(view) {
    port = std::uint16_t(FreePort(host));
    QString error;
    listening = server.Listen(host, port, &error);
    EXPECT_TRUE(listening) << error.toStdString();
  }
  HttpReply Page() { return Fetch(host, port, "GET", "/"); }

  const char* host;
  HealthValues health;
  WebHandler view;
  HttpServer server;
  std::uint16_t port = 0;
  bool listening = false;

 private:
  WebSources Sources() {
    WebSources sources;
    sources.plant = "roof";
    sources.state = [this] {
      CollectState state;
      state.hasData = true;
      state.health = health;
      return state;
    };
    return sources;
  }
};

// The start page's lines about the messages to the owner: how many wait and
// the latest delivery problem (escaped: it quotes the mail server), and none
// when the service delivers no messages.
TEST(WebPageTest, StartPageShowsTheMessagesWaitingAndTheDeliveryProblem) {
  constexpr const char* kDeliveryHost = Loopback("WebViewTest", "delivery page");
  StartPageServer start(kDeliveryHost);
  ASSERT_TRUE(start.listening);
  const struct {
    const char* name;
    std::optional<std::int64_t> waiting;  // none: delivery not configured
    std::optional<std::string> problem;
    std::vector<const char*> lines;
  } cases[] = {
      {"not configured", std::nullopt, std::nullopt, {}},
      {"nothing waiting", 0, std::nullopt, {}},
      {"waiting, no problem", 2, std::nullopt, {"<li>Nachrichten an den Besitzer warten: 2</li>"}},
      {"waiting and a problem", 3, "mail.lan: 535 <login> refused",
       {"<li>Nachrichten an den Besitzer warten: 3</li>",
        "<li class=\"problem\">Nachrichten werden nicht zugestellt: mail.lan: 535 &lt;login&gt; refused</li>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start.health.messagesWaiting = c.waiting;
    start.health.messageProblem = c.problem;
    const HttpReply r = start.Page();
    ASSERT_EQ(r.status, 200);
    std::size_t mentions = 0;
    for (std::size_t at = r.body.find("Nachrichten"); at != std::string::npos; at = r.body.find("Nachrichten", at + 1))
      ++mentions;
    EXPECT_EQ(mentions, c.lines.size()) << r.body;
    for (const char* line : c.lines) EXPECT_NE(r.body.find(line), std::string::npos) << line;
  }
}

// An archive that cannot be written shows on the start page with the rows
// kept meanwhile; a working archive or none adds no line.
TEST(WebPageTest, StartPageShowsAnArchiveThatCannotBeWritten) {
  constexpr const char* kArchiveHost = Loopback("WebViewTest", "archive page");
  StartPageServer start(kArchiveHost);
  ASSERT_TRUE(start.listening);
  const struct {
    const char* name;
    std::optional<ArchiveHealth> archive;
    const char* line;  // null: no line about the archive
  } cases[] = {
      {"no archive", std::nullopt, nullptr},
      {"writing", ArchiveHealth{true, std::nullopt, 0}, nullptr},
      {"failing", ArchiveHealth{false, "Archiv kann nicht geschrieben werden: <disk> full", 1520},
       "<li class=\"problem\">Archiv kann nicht geschrieben werden: &lt;disk&gt; full (1520 Zeilen warten)</li>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start.health.archive = c.archive;
    const HttpReply r = start.Page();
    ASSERT_EQ(r.status, 200);
    if (c.line)
      EXPECT_NE(r.body.find(c.line), std::string::npos) << r.body;
    else
      EXPECT_EQ(r.body.find("Zeilen warten"), std::string::npos) << r.body;
  }
}

TEST_F(WebViewTest, ListensOnTheGivenAddressOnly) {
  EXPECT_EQ(server_->Address().toString(), QString(kHost));
  HttpTestConnection elsewhere(Loopback("WebViewTest", "address the web view does not serve"), kPort);
  EXPECT_FALSE(elsewhere.Connected());
  HttpServer second(*view_);
  QString error;
  EXPECT_FALSE(second.Listen(kHost, kPort, &error));  // taken
  EXPECT_FALSE(second.Listen(kHost, 0, &error));
}
}  // namespace
