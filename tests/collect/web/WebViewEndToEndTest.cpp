// The web view of the running service: silent clients beside the minute
// cycle (in-process, a fast minute), and the live page in a real
// browser, headless Chromium, against quorvan-collect and quorvan-sim as
// processes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>

#include "ChildProcess.h"
#include "CollectService.h"
#include "FreePort.h"
#include "HttpServer.h"
#include "HttpTestClient.h"
#include "LinkFrames.h"
#include "LinkHealth.h"
#include "LoopbackAddresses.h"
#include "SimServer.h"
#include "TestSupport.h"
#include "WebView.h"

namespace {
class WebViewService : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    LinkHealth.Clear();
  }
};

// Fifteen clients that send nothing or half a request hold every connection
// but one; the block sequence still ends on time and the last one is served.
TEST_F(WebViewService, SilentClientsDoNotHoldTheBlockSequence) {
  constexpr const char* kAddress = Loopback("WebViewEndToEndTest", "in-process cycle");
  const auto kHttpPort = std::uint16_t(FreePort(kAddress));  // the web view takes no port 0
  SimServer sim(SimLogger(PlantConfig{12, 10.0, true, 7}, FaultSettings{}), SimClock(LoggerTime{2024, 6, 21, 12, 0}, 0.0),
                kAddress, kLoggerPort);
  sim.Start();
  CollectSettings s;
  s.loggerHost = kAddress;
  s.loggerPort = kLoggerPort;
  s.plant = "roof";
  s.cycleTickMs = 50;  // a minute in 3 s: second 28 comes 1.4 s after the logger's first answer
  s.blockTickMs = 10;
  CollectService service(s);
  const std::unique_ptr<WebView> web = MakeWebView(service);
  QString error;
  ASSERT_TRUE(web->Listen(kAddress, kHttpPort, &error)) << error.toStdString();

  std::atomic<bool> release{false}, held{false};
  std::thread silent([&] {
    std::vector<std::unique_ptr<HttpTestConnection>> clients;
    // From four hosts, since one host holds at most 4 of the 16.
    const std::string hosts[] = {Loopback("WebViewEndToEndTest", "client 1"), Loopback("WebViewEndToEndTest", "client 2"),
                                 Loopback("WebViewEndToEndTest", "client 3"), Loopback("WebViewEndToEndTest", "client 4")};
    for (int i = 0; i < kMaxHttpConnections - 1; ++i) {
      clients.push_back(std::make_unique<HttpTestConnection>(kAddress, kHttpPort, hosts[i % 4]));
      if (i % 2) clients.back()->Send("GET /view/1.png HTTP/1.1\r\nHo");
    }
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 30000));
  Fetch(kAddress, kHttpPort, "GET", "/api/health");  // served after them: every silent client is taken in

  QElapsedTimer clock;
  long endedAfterMs = -1;
  QObject::connect(&service, &CollectService::refreshed, [&] {
    if (endedAfterMs < 0) endedAfterMs = long(clock.elapsed());
  });
  clock.start();
  service.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return endedAfterMs >= 0; }, 30000));
  EXPECT_LT(endedAfterMs, 4000);  // far below the 10 s a silent client may stay

  const HttpReply state = Fetch(kAddress, kHttpPort, "GET", "/api/state");
  EXPECT_EQ(state.status, 200);
  EXPECT_EQ(state.body, StatePayload(PlantValuesOf(sim.DataSet())));
  EXPECT_EQ(Fetch(kAddress, kHttpPort, "GET", "/view/7.png").status, 200);
  release = true;
  silent.join();
  service.Shutdown();
  sim.Stop();
}

// The start page as a browser shows it: figures, the problems, the data's
// age and all eleven pages loaded as pictures (each marks its natural width).
TEST(WebViewEndToEndTest, BrowserShowsTheLivePageOfTheService) {
  constexpr const char* kSimAddress = Loopback("WebViewEndToEndTest", "simulator");
  constexpr const char* kWebAddress = Loopback("WebViewEndToEndTest", "service's web view");
  const int kWebPort = FreePort(kWebAddress);  // the web view takes no port 0
  ASSERT_TRUE(QFile::exists("/usr/bin/chromium")) << "Debian's chromium is part of the install step";
  QTemporaryDir dir;
  ChildProcess sim, collect, browser;
  sim.process.start(Binary("quorvan-sim"), {"--listen", kSimAddress, "--clock", "2024-06-21 12:00", "--counters", "14",
                                            "--seed", "5", "--duration", "120"});
  ASSERT_TRUE(sim.process.waitForStarted(30000));
  collect.process.setWorkingDirectory(dir.path());
  collect.process.setProcessChannelMode(QProcess::ForwardedChannels);
  collect.process.start(Binary("quorvan-collect"), {"--logger", kSimAddress, "--no-archive", "--plant", "dach", "--http",
                                                    QStringLiteral("%1:%2").arg(kWebAddress).arg(kWebPort)});
  ASSERT_TRUE(collect.process.waitForStarted(30000));

  // The first block sequence ends at second 28 of the service's first minute.
  int cycles = 0;
  QElapsedTimer waited;
  waited.start();
  while (cycles < 1 && waited.elapsed() < 50000) {
    QTest::qWait(500);
    const HttpReply health = Fetch(kWebAddress, kWebPort, "GET", "/api/health");
    if (health.status == 200)
      cycles = QJsonDocument::fromJson(QByteArray::fromStdString(health.body)).object()["cycles"].toInt();
  }
  ASSERT_GE(cycles, 1) << "no block sequence within 50 s";

  browser.process.start("/usr/bin/chromium",
                        {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--user-data-dir=" + dir.filePath("chromium"), "--window-size=1280,2000", "--dump-dom",
                         QStringLiteral("http://%1:%2/").arg(kWebAddress).arg(kWebPort)});
  ASSERT_TRUE(browser.process.waitForFinished(90000));
  const QString dom = QString::fromUtf8(browser.process.readAllStandardOutput());
  ASSERT_FALSE(dom.isEmpty()) << browser.process.readAllStandardError().toStdString();

  EXPECT_TRUE(dom.contains(QStringLiteral("Photovoltaikanlage dach")));
  EXPECT_TRUE(dom.contains(QStringLiteral("akt.Leist:")));
  EXPECT_TRUE(dom.contains(QStringLiteral("Stand: <span id=\"time\">21.06.2024 12:0")));
  EXPECT_FALSE(dom.contains(QStringLiteral("noch keine vollständigen Daten")));
  EXPECT_TRUE(dom.contains(QStringLiteral("Keine Probleme.")));
  EXPECT_EQ(dom.count(QStringLiteral("data-loaded=\"792\"")), 11) << dom.toStdString();
  // The figures are the service's own: the power it serves as JSON is on the page.
  const QJsonObject state =
      QJsonDocument::fromJson(QByteArray::fromStdString(Fetch(kWebAddress, kWebPort, "GET", "/api/state").body)).object();
  EXPECT_TRUE(dom.contains(QString::number(state["today_kwh"].toDouble(), 'f', 2).replace('.', ',') + " kWh"))
      << dom.toStdString();
}
}  // namespace
