// The web view's archive paths over loopback: past days'
// pictures equal to quorvan-render --archive, CSV equal to quorvan-archive's
// output, the refusals of bad or empty days, and one table of CSV queries
// that both readers answer alike.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

#include "ArchiveTestSupport.h"
#include "FreePort.h"
#include "HttpServer.h"
#include "HttpTestClient.h"
#include "LoopbackAddresses.h"
#include "TestSupport.h"
#include "WebHandler.h"

namespace {
// Holds the web view's archive paths against the command-line tools working on the same database
// file. The fixture writes two days of June 2024 into a temporary archive and then serves it
// through a WebHandler behind an HttpServer. Tests fetch over loopback, run the matching tool as a
// child process and compare pixels, CSV bytes or refusal texts. The last two tests set up a second
// handler of their own, with no archive or with another plant's name, beside the fixture's server.
constexpr const char* kHost = Loopback("WebArchiveTest", "web view");
// Picked once when the program starts; each test's fixture server listens on it in turn, after the
// one before has been destroyed.
const std::uint16_t kPort = std::uint16_t(FreePort(kHost));  // the web view takes no port 0

// A tool that crashed gets status -1, which matches neither the 0 nor the 2 the tests expect.
struct ProcessRun {
  int status = -1;
  QByteArray out, err;
};

// Waits for the end before reading, so the output is complete. The two channels stay apart, which
// lets a test compare the CSV without messages mixed in.
ProcessRun RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(QString(QUORVAN_BIN_DIR) + "/" + program, args);
  p.waitForFinished(60000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(), p.readAllStandardError()};
}

// CSV queries as quorvan-archive's command line and the web view take them.
struct CsvCase {
  const char* record;
  // A list and not a map, so both readers get the parameters in the order written here.
  std::vector<std::pair<const char*, const char*>> parameters;
  // The bare text: the web view adds a line feed and the tool puts "quorvan-archive: " in front.
  const char* refusal;  // nullptr: answered with the CSV
};

// Rows to keep in pairs: a range of one day is answered, a reversed one refused; inverter "03" is
// read as 3, but "2024-6-14" is no date, as the month needs two digits. "2024-02-30" has the right
// shape and fails because there is no such day.
const CsvCase kCsvCases[] = {
    {"days", {}, nullptr},
    {"days", {{"from", "2024-06-10"}, {"to", "2024-06-13"}}, nullptr},
    {"days", {{"from", "2024-06-13"}, {"to", "2024-06-13"}}, nullptr},
    {"days", {{"to", "2024-06-13"}}, nullptr},
    {"months", {{"from", "2024-01"}, {"to", "2024-06"}}, nullptr},
    {"samples", {{"date", "2024-06-14"}}, nullptr},
    {"inverters", {{"date", "2024-06-13"}}, nullptr},
    {"minutes", {{"date", "2024-06-14"}, {"inverter", "3"}}, nullptr},
    {"minutes", {{"date", "2024-06-14"}, {"inverter", "03"}}, nullptr},
    {"cycles", {{"date", "2020-01-01"}}, nullptr},  // nothing that day: the header alone
    {"days", {{"from", "2024-06-10"}, {"to", "2024-06-01"}}, "from lies after to"},
    {"months", {{"from", "2024-06"}, {"to", "2024-01"}}, "from lies after to"},
    {"samples", {}, "samples needs a date YYYY-MM-DD"},
    {"minutes", {{"inverter", "3"}}, "minutes needs a date YYYY-MM-DD"},
    {"samples", {{"date", "2024-02-30"}}, "date expects a date YYYY-MM-DD, not \"2024-02-30\""},
    {"cycles", {{"date", "2024-6-14"}}, "date expects a date YYYY-MM-DD, not \"2024-6-14\""},
    {"days", {{"from", "2024-06"}}, "from expects a date YYYY-MM-DD, not \"2024-06\""},
    {"months", {{"to", "2024-13"}}, "to expects a month YYYY-MM, not \"2024-13\""},
    {"months", {{"from", "2024-06-01"}}, "from expects a month YYYY-MM, not \"2024-06-01\""},
    {"minutes", {{"date", "2024-06-14"}, {"inverter", "49"}}, "inverter expects a number from 1 to 48, not \"49\""},
    {"minutes", {{"date", "2024-06-14"}, {"inverter", "0"}}, "inverter expects a number from 1 to 48, not \"0\""},
    {"minutes", {{"date", "2024-06-14"}, {"inverter", "x"}}, "inverter expects a number from 1 to 48, not \"x\""},
    {"days", {{"date", "2024-06-14"}}, "\"date\" does not belong to days"},
    {"inverters", {{"date", "2024-06-13"}, {"inverter", "3"}}, "\"inverter\" does not belong to inverters"},
    {"samples", {{"date", "2024-06-14"}, {"from", "2024-06-01"}}, "\"from\" does not belong to samples"},
    {"days", {{"by", "month"}}, "\"by\" does not belong to days"},
};

class WebArchiveTest : public PlantTest {
 protected:
  // The archive is filled before the handler and the server exist. No other days are written,
  // which is why the tests can use 2024-06-01 and 2020-01-01 as empty ones.
  void SetUp() override {
    PlantTest::SetUp();
    archive_ = dir_.filePath("plant.sqlite");
    ArchiveDirectly(archive_, June2024(13, 21, 30));
    ArchiveDirectly(archive_, June2024(14, 13, 5));
    WebSources sources;
    sources.archive = archive_;
    // An empty state will do, as the tests here ask for archive paths only.
    sources.state = [] { return CollectState{}; };
    view_ = std::make_unique<WebHandler>(sources);
    server_ = std::make_unique<HttpServer>(*view_);
    QString error;
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that does not listen.
    ASSERT_TRUE(server_->Listen(kHost, kPort, &error)) << error.toStdString();
  }
  static HttpReply Get(const std::string& target) { return Fetch(kHost, kPort, "GET", target); }

  // The order of these members matters, as they are destroyed from the last to the first: the
  // server goes before the handler it refers to, and the directory with the database goes last.
  QTemporaryDir dir_;
  QString archive_;
  std::unique_ptr<WebHandler> view_;
  std::unique_ptr<HttpServer> server_;
};

TEST_F(WebArchiveTest, PastPagesEqualTheRenderersAndLeaveTheLivePagesAlone) {
  // Changing one live word makes a mix-up visible: a picture drawn from the live plant could
  // differ from the renderer's, which reads the archive.
  PlantData.SetWord(5, 38, 77);  // the live plant differs from the archived one
  const PlantDataImage live = PlantData;
  // Each case states the same choice twice, as a URL query and as the renderer's options, for
  // example "?ticked=3,4" and "--ticked 3,4". The two must be changed together.
  const struct {
    int view;
    const char* query;
    QStringList options;
  } cases[] = {{1, "", {}}, {7, "", {}}, {9, "?ticked=3,4", {"--ticked", "3,4"}}, {12, "?page=24", {"--page", "24"}}};
  for (const auto& c : cases) {
    const std::string target = "/archive/2024-06-13/view/" + std::to_string(c.view) + ".png" + c.query;
    SCOPED_TRACE(target);
    const HttpReply r = Get(target);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.Header("content-type"), "image/png");
    const QString out = dir_.filePath("r.png");
    const ProcessRun render = RunTool("quorvan-render", QStringList{"--archive", archive_, "--date", "2024-06-13", "--bitmaps",
                                                                QUORVAN_ASSET_DIR, "--view", QString::number(c.view), "--out", out} +
                                                        c.options);
    ASSERT_EQ(render.status, 0) << render.err.toStdString();
    const QImage served = QImage::fromData(QByteArray::fromStdString(r.body), "PNG");
    // Both sides are brought to one pixel format, so the pixels are compared and not the PNG bytes
    // or the format each file was stored in.
    EXPECT_TRUE(served.convertToFormat(QImage::Format_RGB32) == QImage(out).convertToFormat(QImage::Format_RGB32));
  }
  // Drawing a past day must not leave its values behind in the global PlantData, from which the
  // live pages are drawn.
  EXPECT_TRUE(PlantData.Area16 == live.Area16 && PlantData.Area32 == live.Area32);
  // A day drawn once is served from memory.
  const long drawn = view_->PicturesDrawn();
  // The first case above already drew view 1 of this day, so an unchanged count shows that no
  // second drawing took place.
  EXPECT_EQ(Get("/archive/2024-06-13/view/1.png").status, 200);
  EXPECT_EQ(view_->PicturesDrawn(), drawn);
}

TEST_F(WebArchiveTest, CsvIsWhatQuorvanArchivePrints) {
  const struct {
    const char* target;
    QStringList args;
  } cases[] = {
      {"/archive/days.csv", {"days"}},
      {"/archive/days.csv?from=2024-06-10&to=2024-06-13", {"days", "--from", "2024-06-10", "--to", "2024-06-13"}},
      {"/archive/months.csv?from=2024-01", {"months", "--from", "2024-01"}},
      {"/archive/samples.csv?date=2024-06-14", {"samples", "--date", "2024-06-14"}},
      {"/archive/inverters.csv?date=2024-06-13", {"inverters", "--date", "2024-06-13"}},
      {"/archive/minutes.csv?date=2024-06-14&inverter=3", {"minutes", "--date", "2024-06-14", "--inverter", "3"}},
      {"/archive/cycles.csv?date=2024-06-14", {"cycles", "--date", "2024-06-14"}},
      {"/archive/cycles.csv?date=2020-01-01", {"cycles", "--date", "2020-01-01"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpReply r = Get(c.target);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.Header("content-type"), "text/csv; charset=utf-8");
    const ProcessRun archive = RunTool("quorvan-archive", QStringList{"--archive", archive_} + c.args);
    ASSERT_EQ(archive.status, 0) << archive.err.toStdString();
    // Byte for byte, so the head line, the line ends and the order of the rows must agree too.
    EXPECT_EQ(r.body, archive.out.toStdString());
    // Keeps two empty outputs from passing as equal.
    EXPECT_GT(r.body.size(), 10u);
  }
}

// The status tells two kinds of refusal apart: 400 for a request with a bad or missing value, 404
// for something that is not there, be it an empty day, an unknown record or an unknown path. The
// escaped cases are decoded first: the long samples query becomes a date with SQL behind it, which
// is no date, and "..%2f" becomes "../", which leads to no archive path.
TEST_F(WebArchiveTest, Refusals) {
  const struct {
    const char* target;
    int status;
  } cases[] = {
      {"/archive/2024-06-01/view/1.png", 404},  // nothing archived that day
      {"/archive/2024-13-01/view/1.png", 400},
      {"/archive/2024-6-1/view/1.png", 400},
      {"/archive/2024-06-13/view/8.png", 400},
      {"/archive/2024-06-13/view/9.png?ticked=1;2", 400},
      {"/archive/samples.csv", 400},
      {"/archive/samples.csv?date=2024-02-30", 400},
      {"/archive/days.csv?from=2024-06", 400},
      {"/archive/days.csv?from=2024-06-10&to=2024-06-01", 400},  // reversed, as the tool refuses it
      {"/archive/months.csv?from=2024-06&to=2024-01", 400},
      {"/archive/months.csv?to=2024-13", 400},
      {"/archive/minutes.csv?date=2024-06-14&inverter=49", 400},
      {"/archive/days.csv?date=2024-06-14", 400},
      {"/archive/samples.csv?date=2024-06-14%27%3BDROP%20TABLE%20samples%3B--", 400},
      {"/archive/sqlite_master.csv", 404},
      {"/archive/..%2fplant.sqlite", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(Get(c.target).status, c.status);
  }
  // The path has the date as year-month-day, the message shows it as day.month.year.
  EXPECT_EQ(Get("/archive/2024-06-01/view/1.png").body, "Für den 01.06.2024 ist nichts archiviert\n");
  // Still whole after all that.
  EXPECT_EQ(Get("/archive/samples.csv?date=2024-06-14").status, 200);
}

// One table through both readers: the same verdict, refusal text and CSV.
TEST_F(WebArchiveTest, CommandLineAndWebViewGiveTheSameVerdict) {
  for (const CsvCase& c : kCsvCases) {
    // Builds both requests from one row. Minutes with date 2024-06-14 and inverter 3 becomes
    // "/archive/minutes.csv?date=2024-06-14&inverter=3" and "minutes --date 2024-06-14 --inverter
    // 3".
    std::string target = std::string("/archive/") + c.record + ".csv";
    QStringList args{"--archive", archive_, c.record};
    for (const auto& [name, value] : c.parameters) {
      // The first parameter follows "?", later ones "&". Values go in unescaped, so a table row
      // may only use characters that can stand in a query as they are.
      target += (target.find('?') == std::string::npos ? "?" : "&") + std::string(name) + "=" + value;
      args << QStringLiteral("--") + name << value;
    }
    SCOPED_TRACE(target);
    const HttpReply web = Get(target);
    const ProcessRun tool = RunTool("quorvan-archive", args);
    if (!c.refusal) {
      ASSERT_EQ(tool.status, 0) << tool.err.toStdString();
      ASSERT_EQ(web.status, 200) << web.body;
      EXPECT_EQ(web.body, tool.out.toStdString());
      EXPECT_GT(tool.out.size(), 10);  // at least the header line
      continue;
    }
    // A refusal is 400 on the web and exit status 2 from the tool. The tool's standard output must
    // stay empty, so that a redirected CSV file never holds an error text.
    EXPECT_EQ(web.status, 400);
    EXPECT_EQ(web.body, std::string(c.refusal) + "\n");
    EXPECT_EQ(tool.status, 2);
    EXPECT_EQ(tool.out, "");
    // Only the first line of the error output is compared; the tool may print more after it.
    EXPECT_EQ(tool.err.left(tool.err.indexOf('\n')).toStdString(), std::string("quorvan-archive: ") + c.refusal);
  }
  // A record that does not exist: the tool knows no such command, the web
  // view no such path.
  EXPECT_EQ(Get("/archive/weeks.csv").status, 404);
  const ProcessRun tool = RunTool("quorvan-archive", {"--archive", archive_, "weeks"});
  EXPECT_EQ(tool.status, 2);
  EXPECT_TRUE(tool.err.startsWith("quorvan-archive: unknown command \"weeks\"\n")) << tool.err.toStdString();
}

// The archive path stays unset. Both requests would be answered by the fixture's own server, so
// the 404 comes from the missing archive and not from the dates or the paths.
TEST_F(WebArchiveTest, WithoutAnArchiveThePathsAreNotThere) {
  WebSources sources;
  sources.state = [] { return CollectState{}; };
  WebHandler bare(sources);
  HttpServer server(bare);
  QString error;
  // A port of its own, since the fixture's server is still listening on kPort.
  const auto port = std::uint16_t(FreePort(kHost));
  ASSERT_TRUE(server.Listen(kHost, port, &error));
  EXPECT_EQ(Fetch(kHost, port, "GET", "/archive/days.csv").status, 404);
  EXPECT_EQ(Fetch(kHost, port, "GET", "/archive/2024-06-13/view/1.png").status, 404);
}

TEST_F(WebArchiveTest, AnotherPlantsArchiveIsNotFound) {
  WebSources sources;
  // The only difference from the fixture's sources. The file exists and holds the day asked for,
  // so the 404 hangs on the plant's name alone.
  sources.plant = "elsewhere";
  sources.archive = archive_;
  sources.state = [] { return CollectState{}; };
  WebHandler other(sources);
  HttpServer server(other);
  QString error;
  const auto port = std::uint16_t(FreePort(kHost));
  ASSERT_TRUE(server.Listen(kHost, port, &error));
  EXPECT_EQ(Fetch(kHost, port, "GET", "/archive/days.csv").status, 404);
  EXPECT_EQ(Fetch(kHost, port, "GET", "/archive/2024-06-13/view/1.png").status, 404);
}
}  // namespace
