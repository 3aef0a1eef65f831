// The web view's performance paths in-process over loopback,
// over an archive filled by the simulator: pictures equal to quorvan-render's,
// /api/performance equal to quorvan-archive's CSV, the German page with its
// inverter table, /fleet only when asked for, the refusals. And the service's
// performance payload, discovery configs and metrics.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "ArchiveStore.h"
#include "Discovery.h"
#include "FreePort.h"
#include "HttpServer.h"
#include "HttpTestClient.h"
#include "LoopbackAddresses.h"
#include "PlantPerformance.h"
#include "SimArchiveFill.h"
#include "TestSupport.h"
#include "WebHandler.h"
#include "WebMetrics.h"
#include "WebPageText.h"

namespace {
constexpr const char* kHost = Loopback("WebPerformanceTest", "web view");
const std::uint16_t kPort = std::uint16_t(FreePort(kHost));  // the web view takes no port 0

const QString& FilledArchive() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString file = dir.filePath("web-performance.sqlite");
    QString error;
    const auto store = ArchiveStore::Open(file, false, &error);
    EXPECT_TRUE(store) << error.toStdString();
    EXPECT_TRUE(FillArchive(*store, kDefaultPlant, PlantConfig{6, 8.0, true, 5}, LoggerTime{2025, 5, 10, 0, 0},
                            LoggerTime{2025, 6, 12, 0, 0}, &error))
        << error.toStdString();
    return file;
  }();
  return path;
}

QString RunTool(const char* tool, const QStringList& args) {
  QProcess p;
  p.start(QString(QUORVAN_BIN_DIR) + "/" + tool, args);
  EXPECT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

class WebPerformanceTest : public PlantTest {
 protected:
  void Serve(bool fleet) {
    WebSources s;
    s.plant = kDefaultPlant;
    s.archive = FilledArchive();
    s.fleet = fleet;
    s.state = [] { return CollectState{}; };
    view_ = std::make_unique<WebHandler>(s);
    server_ = std::make_unique<HttpServer>(*view_);
    QString error;
    ASSERT_TRUE(server_->Listen(kHost, kPort, &error)) << error.toStdString();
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

TEST_F(WebPerformanceTest, PicturesEqualTheRenderersOfTheSameMonthAndDay) {
  Serve(false);
  for (const auto& [month, query, arg] : {std::tuple{"2025-06", "", "2025-06"}, {"2025-06", "&day=3", "2025-06-03"}}) {
    QTemporaryDir out;
    RunTool("quorvan-render", {"--archive", FilledArchive(), "--performance", arg, "--out-dir", out.path(), "--bitmaps",
                               QUORVAN_ASSET_DIR});
    for (int page = 1; page <= 4; ++page) {
      const std::string target = std::string("/performance/") + month + ".png?page=" + std::to_string(page) + query;
      SCOPED_TRACE(target);
      const HttpReply r = Get(target);
      ASSERT_EQ(r.status, 200) << r.body;
      EXPECT_EQ(r.Header("content-type"), "image/png");
      const QImage served = QImage::fromData(QByteArray::fromStdString(r.body), "PNG");
      const QImage rendered(QDir(out.path()).filePath(QString("performance-%1.png").arg(page)));
      EXPECT_EQ(served.convertToFormat(QImage::Format_RGB32), rendered.convertToFormat(QImage::Format_RGB32));
    }
  }
}

TEST_F(WebPerformanceTest, ApiEqualsTheArchiveToolsCsv) {
  Serve(false);
  const struct {
    const char* query;
    QStringList args;
  } cases[] = {
      {"", {}},
      {"?by=month", {"--by", "month"}},
      {"?from=2025-06-01&to=2025-06-05&by=day", {"--from", "2025-06-01", "--to", "2025-06-05", "--by", "day"}},
      {"?by=year", {"--by", "year"}},
      {"?from=2030-01-01", {"--from", "2030-01-01"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const HttpReply r = Get(std::string("/api/performance") + c.query);
    ASSERT_EQ(r.status, 200) << r.body;
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).array();
    QStringList lines = RunTool("quorvan-archive", QStringList{"--archive", FilledArchive(), "performance"} + c.args)
                            .split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QStringList header = lines.takeFirst().split(',');
    ASSERT_EQ(rows.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
      const QStringList fields = lines[i].split(',');
      const QJsonObject row = rows[i].toObject();
      ASSERT_EQ(row.size(), header.size());
      for (int f = 0; f < header.size(); ++f) {
        const QJsonValue v = row.value(header[f]);
        if (fields[f].isEmpty()) EXPECT_TRUE(v.isNull()) << header[f].toStdString();
        else if (f == 0) EXPECT_EQ(v.toString(), fields[f]);
        else EXPECT_DOUBLE_EQ(v.toDouble(), fields[f].toDouble()) << header[f].toStdString();
      }
    }
  }
}

TEST_F(WebPerformanceTest, GermanPageWithPicturesAndInverterTable) {
  Serve(false);
  const HttpReply r = Get("/performance?month=2025-06&day=3");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.Header("content-type"), "text/html; charset=utf-8");
  for (int page = 1; page <= 4; ++page)
    EXPECT_NE(r.body.find("src=\"/performance/2025-06.png?page=" + std::to_string(page) + "&amp;day=3\""),
              std::string::npos);
  EXPECT_NE(r.body.find("Wechselrichter 03.06.2025"), std::string::npos);
  EXPECT_NE(r.body.find("<tr><td>6</td>"), std::string::npos);
  EXPECT_NE(r.body.find("<tr><td>Summe</td>"), std::string::npos);
  EXPECT_TRUE(QString::fromStdString(r.body).contains(QRegularExpression("<td>[0-9]+,[0-9]{2}</td>"))) << r.body;
  EXPECT_NE(r.body.find("<div class=\"scroll\"><table>"), std::string::npos);
  EXPECT_EQ(NonGermanFigures(r.body), std::vector<std::string>{});
  EXPECT_EQ(Get("/performance").status, 200);  // the logger's month
}

// Months and days are chosen by plain links and GET forms, across the ends
// of months and years.
TEST_F(WebPerformanceTest, PageLinksTheMonthsAndDaysAround) {
  Serve(false);
  const struct {
    const char* target;
    std::vector<const char*> links;
  } cases[] = {
      {"/performance?month=2025-06&day=3",
       {"/performance?month=2025-05", "/performance?month=2025-07", "/performance?month=2025-06&amp;day=2",
        "/performance?month=2025-06&amp;day=4", "/performance?month=2025-06"}},
      {"/performance?month=2025-06&day=1", {"/performance?month=2025-05&amp;day=31", "/performance?month=2025-06&amp;day=2"}},
      {"/performance?month=2025-01&day=31",
       {"/performance?month=2024-12", "/performance?month=2025-02", "/performance?month=2025-02&amp;day=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpReply r = Get(c.target);
    ASSERT_EQ(r.status, 200) << r.body;
    for (const char* link : c.links) EXPECT_NE(r.body.find(std::string("href=\"") + link + "\""), std::string::npos) << link;
    EXPECT_NE(r.body.find("<form method=\"get\" action=\"/performance\">"), std::string::npos);
    EXPECT_NE(r.body.find("name=\"month\""), std::string::npos);
    EXPECT_NE(r.body.find("name=\"day\""), std::string::npos);
  }
}

TEST_F(WebPerformanceTest, FleetOnlyWhenAskedForAndRefusals) {
  Serve(false);
  EXPECT_EQ(Get("/fleet").status, 404);
  EXPECT_EQ(Get("/fleet.csv").status, 404);
  const char* refused[] = {"/performance/2025-13.png", "/performance/2025-6.png",  "/performance/2025-06.png?page=5",
                           "/performance/2025-02.png?day=29", "/performance?day=3", "/performance?month=x",
                           "/api/performance?by=week",  "/api/performance?from=2025-02-30", "/api/performance?x=1",
                           "/api/performance?from=2025-06-05&to=2025-06-01"};
  for (const char* target : refused) EXPECT_EQ(Get(target).status, 400) << target;
  EXPECT_EQ(Get("/performance?month=x").body, "Der Monat muss als JJJJ-MM angegeben werden\n");
  EXPECT_EQ(Get("/").body.find("href=\"/fleet\""), std::string::npos);  // no fleet to link to

  server_.reset();
  view_.reset();
  Serve(true);
  const HttpReply csv = Get("/fleet.csv");
  ASSERT_EQ(csv.status, 200) << csv.body;
  EXPECT_EQ(csv.body.rfind("plant,last_cycle,today_kwh,performance_ratio_yesterday,performance_ratio_30d,problems\r\n", 0),
            0u);
  EXPECT_NE(csv.body.find("\r\nplant,2025-06-12T"), std::string::npos);
  const HttpReply page = Get("/fleet");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<td>plant</td>"), std::string::npos);
  EXPECT_NE(page.body.find("<input type=\"search\" name=\"q\""), std::string::npos);
  EXPECT_NE(page.body.find("1 Anlage, Seite 1 von 1"), std::string::npos);
  EXPECT_NE(page.body.find("<td>12.06.2025 "), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("<a href=\"/\">"), std::string::npos);
  EXPECT_NE(Get("/").body.find("<a href=\"/fleet\">"), std::string::npos);
  EXPECT_EQ(NonGermanFigures(page.body), std::vector<std::string>{});

  // The choice arrives through its parameters and stays in the page's links.
  const HttpReply found = Get("/fleet?sort=lost&q=PLA&problems=0&limit=5");
  ASSERT_EQ(found.status, 200) << found.body;
  EXPECT_NE(found.body.find("<td>plant</td>"), std::string::npos);
  EXPECT_NE(found.body.find("href=\"/fleet.csv?sort=lost&amp;limit=5&amp;q=PLA\""), std::string::npos);
  EXPECT_NE(found.body.find("value=\"PLA\""), std::string::npos);
  const HttpReply none = Get("/fleet?q=nirgends");
  ASSERT_EQ(none.status, 200);
  EXPECT_NE(none.body.find("Keine Anlage passt zur Auswahl."), std::string::npos);
  EXPECT_EQ(Get("/fleet.csv?q=nirgends").body,
            "plant,last_cycle,today_kwh,performance_ratio_yesterday,performance_ratio_30d,problems\r\n");
  EXPECT_EQ(Get("/fleet?page=7").status, 200);
  for (const char* bad : {"/fleet?sort=worst", "/fleet?limit=0", "/fleet?limit=x", "/fleet?problems=yes",
                          "/fleet?q=%3Cscript%3E", "/fleet?q=a%20b", "/fleet?page=0", "/fleet?x=1", "/fleet.csv?sort="})
    EXPECT_EQ(Get(bad).status, 400) << bad;
}

TEST(PlantPerformanceTest, PayloadDiscoveryAndMetrics) {
  PerformanceYesterday p;
  p.date = {2026, 6, 14};
  p.energyKwh = 41.234;
  p.irradiationKwhM2 = 5.6666;
  p.specificYield = 4.1234;
  p.performanceRatio = 0.81234;
  p.inverterLost = {{2, 1.5}, {7, 0.25}};
  p.lostKwh = 1.75;
  p.problem = true;
  EXPECT_EQ(PerformancePayload(p),
            "{\"date\":\"2026-06-14\",\"energy_kwh\":41.23,\"irradiation_kwh_m2\":5.667,"
            "\"specific_yield_kwh_kwp\":4.123,\"performance_ratio\":0.812,\"lost_kwh\":1.75,"
            "\"clear\":null,\"clear_sky_ratio\":null}");
  // Without a sensor, a site stored: a clear day's yield against the clear sky.
  PerformanceYesterday dark;
  dark.date = {2026, 12, 1};
  dark.energyKwh = 0.4;
  dark.clear = true;
  dark.clearSkyRatio = 0.78449;
  EXPECT_EQ(PerformancePayload(dark),
            "{\"date\":\"2026-12-01\",\"energy_kwh\":0.4,\"irradiation_kwh_m2\":null,"
            "\"specific_yield_kwh_kwp\":null,\"performance_ratio\":null,\"lost_kwh\":null,"
            "\"clear\":1,\"clear_sky_ratio\":0.784}");

  DiscoverySettings s;
  s.plant = "roof";
  s.topics.prefix = "quorvan/roof";
  const std::vector<MqttMessage> configs = PerformanceDiscoveryConfigs(s);
  ASSERT_EQ(configs.size(), 4u);
  const struct {
    const char* topic;
    const char* state;
    const char* unit;
  } expected[] = {
      {"homeassistant/sensor/quorvan_roof/performance_ratio/config", "quorvan/roof/performance", "\"%\""},
      {"homeassistant/sensor/quorvan_roof/specific_yield_kwh_kwp/config", "quorvan/roof/performance", "\"kWh/kWp\""},
      {"homeassistant/sensor/quorvan_roof/clear_sky_ratio/config", "quorvan/roof/performance", "\"%\""},
      {"homeassistant/binary_sensor/quorvan_roof/problem_performance/config", "quorvan/roof/problem/performance",
       "\"device_class\":\"problem\""},
  };
  for (std::size_t i = 0; i < configs.size(); ++i) {
    EXPECT_EQ(configs[i].topic, expected[i].topic);
    const QJsonObject c = QJsonDocument::fromJson(QByteArray::fromStdString(configs[i].payload)).object();
    EXPECT_EQ(c.value("state_topic").toString().toStdString(), expected[i].state);
    EXPECT_EQ(c.value("unique_id").toString().toStdString().rfind("quorvan_roof_", 0), 0u);
    EXPECT_NE(configs[i].payload.find(expected[i].unit), std::string::npos) << configs[i].payload;
  }
  EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(configs[0].payload)).object().value("state_class"),
            "measurement");

  CollectState state;
  EXPECT_EQ(MetricsText(state).find("quorvan_performance_ratio_yesterday"), std::string::npos);  // not read yet
  state.performance = p;
  state.performance->clearSkyRatio = 0.75;
  const std::string metrics = MetricsText(state);
  for (const char* line : {"\nquorvan_performance_ratio_yesterday 0.81234\n", "\nquorvan_clear_sky_ratio_yesterday 0.75\n",
                           "\nquorvan_inverter_lost_kwh_yesterday{inverter=\"2\"} 1.5\n",
                           "\nquorvan_inverter_lost_kwh_yesterday{inverter=\"7\"} 0.25\n",
                           "\nquorvan_performance_problem 1\n"})
    EXPECT_NE(metrics.find(line), std::string::npos) << line;
}

}  // namespace
