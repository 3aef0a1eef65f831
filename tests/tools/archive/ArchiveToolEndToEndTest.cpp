// quorvan-archive as a user runs it: CSV on stdout or into a file, the
// summary, and its exit codes.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "ArchiveStore.h"
#include "LoopbackAddresses.h"

namespace {
const QString kTool = QStringLiteral(QUORVAN_BIN_DIR "/quorvan-archive");
constexpr const char* kNobody = Loopback("ArchiveToolEndToEndTest", "database nobody serves");

// The code stays -1 unless the tool ended by itself, so a hang or a crash can never pass for one
// of the exit codes 0, 1 and 2 that the tests expect.
struct Result {
  int code = -1;
  std::string out, err;
};

// Runs the tool to its end and collects both streams. An empty folder leaves the tool in the
// test's own working directory, which is fine as long as the arguments name the archive by its
// full path.
Result RunTool(const QStringList& args, const QString& folder = {}) {
  QProcess p;
  // Starts from the inherited environment, because setProcessEnvironment replaces the whole set
  // and the tool would otherwise lose variables such as PATH.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));  // kWh keep their decimal point
  p.setProcessEnvironment(env);
  if (!folder.isEmpty()) p.setWorkingDirectory(folder);
  p.start(kTool, args);
  // A run that fails to start or exceeds 30 seconds gives the default Result with code -1 and
  // empty texts. The QProcess destructor then kills a tool that is still running.
  if (!p.waitForFinished(30000)) return {};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
          p.readAllStandardError().toStdString()};
}

// One small archive that the expected texts of this file are computed from. A changed number here
// must be followed through the CSV table, the info summary and the tests that write these rows
// under other plant names.
ArchiveRecords Rows() {
  const ArchiveDate day{2024, 3, 1};
  ArchiveRecords r;
  r.days = {{{2024, 2, 29}, 12.3}, {day, 4.05}};
  // March holds 10 here, yet the months command prints 14.05, which is this value plus the 4.05 of
  // 1 March. February prints its 450 unchanged, without the 12.3 of 29 February on top.
  r.months = {{2024, 2, 450}, {2024, 3, 10}};
  // The second number is a ten-minute slot of the day: 61 * 10 = 610 minutes is printed as 10:10,
  // and 62 as 10:20. The missing irradiation must come out as an empty last field, not as 0.
  r.samples = {{day, 61, 2300, 410}, {day, 62, 2500, std::nullopt}};
  r.inverters = {{day, 1, 1200, 2.5, 300.25}};
  // Two inverters share 10:21 and nothing is stored for 10:22 and 10:23. The CSV therefore shows
  // that rows are keyed by time and inverter and that gaps are not filled.
  r.minutes = {{{day, 10, 21}, 1, 1200}, {{day, 10, 21}, 2, 1100}, {{day, 10, 24}, 1, 1300}};
  r.cycles = {{{day, 10, 25}, 2300, 4.05, 30}};
  return r;
}
}  // namespace

// Gives each test its own folder with a filled archive holding the single plant "plant".
class ArchiveTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name matters: CommandsPrintTheirCsv passes no --archive and relies on the tool finding
    // this file in its working folder.
    file_ = dir_.filePath(QStringLiteral("quorvan-archive.sqlite"));
    QString error;
    writer_ = ArchiveStore::Open(file_, false, &error);  // stays open: the tool reads beside a writer
    ASSERT_TRUE(writer_) << error.toStdString();
    ASSERT_TRUE(writer_->Write(QStringLiteral("plant"), Rows(), &error)) << error.toStdString();
  }
  // Declared before writer_ so that it is destroyed after it: the store closes its database file
  // before the folder is deleted.
  QTemporaryDir dir_;
  QString file_;
  std::unique_ptr<ArchiveStore> writer_;
};

// Covers each reading command with its exact output. A date without rows and a command without
// enough data still print their header and exit 0. The year row of performance is the sum of the
// two days, 12.30 + 4.05 = 16.35.
TEST_F(ArchiveTool, CommandsPrintTheirCsv) {
  const struct {
    QStringList args;
    const char* csv;
  } cases[] = {
      {{"days"}, "date,energy_kwh\r\n2024-02-29,12.30\r\n2024-03-01,4.05\r\n"},
      {{"days", "--from", "2024-03-01", "--to", "2024-03-31"}, "date,energy_kwh\r\n2024-03-01,4.05\r\n"},
      {{"months"}, "month,energy_kwh\r\n2024-02,450.00\r\n2024-03,14.05\r\n"},
      {{"months", "--to", "2024-02"}, "month,energy_kwh\r\n2024-02,450.00\r\n"},
      {{"samples", "--date", "2024-03-01"},
       "time,power_w,irradiation_w_m2\r\n2024-03-01T10:10,2300,410\r\n2024-03-01T10:20,2500,\r\n"},
      {{"inverters", "--date", "2024-03-01"}, "inverter,power_w,today_kwh,year_kwh\r\n1,1200,2.50,300.25\r\n"},
      {{"minutes", "--date", "2024-03-01"},
       "time,inverter,power_w\r\n2024-03-01T10:21,1,1200\r\n2024-03-01T10:21,2,1100\r\n2024-03-01T10:24,1,1300\r\n"},
      {{"--plant", "plant", "minutes", "--date", "2024-03-01", "--inverter", "2"},
       "time,inverter,power_w\r\n2024-03-01T10:21,2,1100\r\n"},
      {{"cycles", "--date", "2024-03-01"}, "time,power_w,today_kwh,blocks\r\n2024-03-01T10:25,2300,4.05,30\r\n"},
      {{"cycles", "--date", "2024-03-02"}, "time,power_w,today_kwh,blocks\r\n"},
      // No sensor day and no rated power: energies only; today's from its newest cycle.
      {{"performance"},
       "period,energy_kwh,irradiation_kwh_m2,rated_kwp,specific_yield_kwh_kwp,performance_ratio,clear,csr\r\n"
       "2024-02-29,12.30,,,,,,\r\n2024-03-01,4.05,,,,,,\r\n"},
      {{"performance", "--by", "year"},
       "period,energy_kwh,irradiation_kwh_m2,rated_kwp,specific_yield_kwh_kwp,performance_ratio,csr,clear_days\r\n"
       "2024,16.35,,,,,,\r\n"},
      {{"inverter-performance", "--date", "2024-03-01"}, "inverter,energy_kwh,expected_kwh,lost_kwh,availability\r\n"},
      {{"degradation"},
       "pairs,first_date,last_date,rate_pct_per_year,low_pct_per_year,high_pct_per_year,method\r\n"
       "0,,,,,,performance_ratio\r\n"},
      {{"fleet"},
       "plant,last_cycle,today_kwh,performance_ratio_yesterday,performance_ratio_30d,problems\r\n"
       "plant,2024-03-01T10:25,4.05,,,\r\n"},
      {{"fleet", "--sort", "lost", "--limit", "1"},
       "plant,last_cycle,today_kwh,performance_ratio_yesterday,performance_ratio_30d,problems\r\n"
       "plant,2024-03-01T10:25,4.05,,,\r\n"},
      {{"fleet", "--problems-only", "--sort", "pr"},
       "plant,last_cycle,today_kwh,performance_ratio_yesterday,performance_ratio_30d,problems\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Result r = RunTool(c.args, dir_.path());  // the default archive in the working folder
    EXPECT_EQ(r.code, 0) << r.err;
    // Compares the whole output, so column order, the number of decimals and the CRLF line ends
    // are all part of the contract.
    EXPECT_EQ(r.out, c.csv);
  }
}

// With --out the CSV goes to the file alone and standard output stays empty.
TEST_F(ArchiveTool, OutFileInfoHelpAndVersion) {
  const QString out = dir_.filePath(QStringLiteral("days.csv"));
  Result r = RunTool({"--archive", file_, "--out", out, "days"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  QFile f(out);
  // Opened without the Text flag, so that no platform turns the CRLF line ends into plain newlines
  // before the comparison.
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().toStdString(), "date,energy_kwh\r\n2024-02-29,12.30\r\n2024-03-01,4.05\r\n");

  r = RunTool({"--archive", file_, "info"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The first "plant" is the label and the second the name of the plant. The range runs from the
  // earliest to the latest stored day.
  EXPECT_NE(r.out.find("plant plant: first 2024-02-29, last 2024-03-01\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  minutes: 3\n"), std::string::npos) << r.out;
  // Only the label is checked, since the size depends on how the database lays out its pages.
  EXPECT_NE(r.out.find("size: "), std::string::npos);

  r = RunTool({"--help"});
  EXPECT_EQ(r.code, 0);
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(r.out.rfind("usage: quorvan-archive", 0), 0u);
  r = RunTool({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "quorvan-archive 1.0\n");
}

// The list covers a missing or unknown command, a missing or impossible date, a reversed range,
// options that belong to another command, and values just past a limit, such as latitude -91,
// longitude 181, tilt 91 and a plant name of 33 characters. An incomplete site is refused too, so
// --set needs all of latitude, longitude, tilt and azimuth.
TEST_F(ArchiveTool, BadArgumentsExit2WithReasonAndUsage) {
  const QStringList cases[] = {
      {},
      {"weeks"},
      {"samples"},
      {"samples", "--date", "2024-02-30"},
      {"samples", "--date", "1.3.2024"},
      {"days", "--date", "2024-03-01"},
      {"days", "--from", "2024-03-02", "--to", "2024-03-01"},
      {"months", "--from", "2024-13"},
      {"minutes", "--date", "2024-03-01", "--inverter", "49"},
      {"--plant", "roof A", "days"},
      {"--plant", QString(33, 'x'), "days"},
      {"--frobnicate", "days"},
      {"days", "cycles"},
      {"inverter-performance"},
      {"inverter-performance", "--date", "2024-03-01", "--month", "2024-03"},
      {"inverter-performance", "--month", "2024-3"},
      {"performance", "--by", "week"},
      {"performance", "--date", "2024-03-01"},
      {"degradation", "--inverter", "0"},
      {"fleet", "--from", "2024-03-01"},
      {"fleet", "--sort", "worst"},
      {"fleet", "--limit", "0"},
      {"fleet", "--limit", "ten"},
      {"days", "--sort", "name"},
      {"performance", "--problems-only"},
      {"days", "--by", "month"},
      {"clear-sky"},
      {"clear-sky", "--date", "2024-02-30"},
      {"days", "--lat", "48"},
      {"site", "--lat", "48"},
      {"site", "--set", "--lat", "48", "--lon", "11", "--tilt", "30"},
      {"site", "--set", "--lat", "48", "--lon", "11", "--tilt", "30", "--azimuth", "south"},
      {"site", "--set", "--lat", "-91", "--lon", "11", "--tilt", "30", "--azimuth", "180"},
      {"site", "--set", "--lat", "48", "--lon", "181", "--tilt", "30", "--azimuth", "180"},
      {"site", "--set", "--lat", "48", "--lon", "11", "--tilt", "91", "--azimuth", "180"},
      {"site", "--set", "--lat", "48", "--lon", "11", "--tilt", "30", "--azimuth", "360.5"},
      {"site", "--set", "--lat", "nan", "--lon", "11", "--tilt", "30", "--azimuth", "180"},
      {"site", "--set", "--lat", "48", "--lon", "11", "--tilt", "30", "--azimuth", "180", "--timezone", "Europe/Nowhere"},
      {"site", "--set", "--lat", "48", "--lon", "11", "--tilt", "30", "--azimuth", "180", "--logger-dst", "maybe"},
      {"degradation", "--set"},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    // The archive given is a good one, so the refusal can come only from the arguments under test.
    // The empty first case thus becomes an archive without a command.
    const Result r = RunTool(QStringList{"--archive", file_} + args);
    // Code 2 means the command line was refused, while 1 means that a well-formed command could
    // not be carried out.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("quorvan-archive: ", 0), 0u) << r.err;
    // The newline in front proves that the usage starts on a line of its own, after the reason.
    EXPECT_NE(r.err.find("\nusage: quorvan-archive"), std::string::npos) << r.err;
  }
}

TEST_F(ArchiveTool, MissingArchiveOrPlantExit1) {
  const QString missing = dir_.filePath(QStringLiteral("none.sqlite"));
  Result r = RunTool({"--archive", missing, "days"});
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(r.err.empty());
  EXPECT_FALSE(QFileInfo::exists(missing));  // reading never creates an archive

  // The archive exists but holds no plant of this name, and the message must repeat the name that
  // was asked for.
  r = RunTool({"--archive", file_, "--plant", "roof", "days"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("roof"), std::string::npos) << r.err;

  // An error about a database address must not print the password contained in it.
  r = RunTool({"--archive", QStringLiteral("postgresql://user:secret@%1/x").arg(kNobody), "days"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;

  r = RunTool({"--archive", QStringLiteral("postgresql://quorvan@%1:1/archive").arg(kNobody), "days"});  // nobody listens there
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("nicht erreichbar"), std::string::npos) << r.err;
}

// Without --plant the tool takes the plant of an archive that holds just one, whatever its name.
// With several it refuses and lists them, because a guess could print the figures of the wrong
// plant.
TEST_F(ArchiveTool, WithoutPlantTheArchivesOnlyOneOrTheListOfSeveral) {
  // A second file is needed, since the fixture's archive already holds "plant" and could not show
  // that another name is picked up.
  const QString file = dir_.filePath(QStringLiteral("dach.sqlite"));
  QString error;
  auto store = ArchiveStore::Open(file, false, &error);
  ASSERT_TRUE(store) << error.toStdString();
  ASSERT_TRUE(store->Write(QStringLiteral("dach"), Rows(), &error)) << error.toStdString();
  for (const char* command : {"days", "degradation"}) {
    const Result r = RunTool({"--archive", file, command});
    EXPECT_EQ(r.code, 0) << command << ": " << r.err;
    EXPECT_NE(r.out.find("\r\n"), std::string::npos) << command;
  }
  EXPECT_EQ(RunTool({"--archive", file, "days"}).out, "date,energy_kwh\r\n2024-02-29,12.30\r\n2024-03-01,4.05\r\n");

  // Adding a second plant to the same archive turns the command that needed no --plant into an
  // ambiguous one.
  ASSERT_TRUE(store->Write(QStringLiteral("scheune"), Rows(), &error)) << error.toStdString();
  Result r = RunTool({"--archive", file, "performance"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("\"dach\", \"scheune\""), std::string::npos) << r.err;
  r = RunTool({"--archive", file, "--plant", "scheune", "days"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The fleet and the summary are about every plant.
  EXPECT_EQ(RunTool({"--archive", file, "fleet"}).code, 0);

  const QString empty = dir_.filePath(QStringLiteral("empty.sqlite"));
  // The store is closed again at the end of this statement and leaves an archive without plants
  // behind. The tool then falls back on the name "plant" in its message.
  ASSERT_TRUE(ArchiveStore::Open(empty, false, &error)) << error.toStdString();
  r = RunTool({"--archive", empty, "days"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Anlage \"plant\" ist nicht im Archiv"), std::string::npos) << r.err;
}

// The steps build on each other: first no site is stored, then one is set and read back, and then
// the clear sky is computed from it. A second --set with another clock rule must replace the
// first.
TEST_F(ArchiveTool, SiteIsStoredPrintedAndGivesTheClearSky) {
  Result r = RunTool({"--archive", file_, "site"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no site stored"), std::string::npos) << r.err;
  r = RunTool({"--archive", file_, "clear-sky", "--date", "2024-06-21"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no site stored"), std::string::npos) << r.err;

  r = RunTool({"--archive", file_, "site", "--set", "--lat", "48.1", "--lon", "11.6", "--alt", "520", "--tilt", "30",
               "--azimuth", "180", "--timezone", "Europe/Berlin"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = RunTool({"--archive", file_, "site"});
  EXPECT_EQ(r.code, 0) << r.err;
  // No --logger-dst was given above, so the last column shows its default, "no".
  EXPECT_EQ(r.out, "latitude_deg,longitude_deg,altitude_m,tilt_deg,azimuth_deg,timezone,logger_dst\r\n"
                   "48.1,11.6,520,30,180,Europe/Berlin,no\r\n");

  // The logger keeps standard time (UTC + 1) in June: the sun crosses the
  // meridian of 11.6 degrees east at about 12:15 on the logger's clock.
  r = RunTool({"--archive", file_, "clear-sky", "--date", "2024-06-21"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lines;
  // Splits at each CRLF and skips its two characters. Text after the last CRLF would be dropped,
  // so the line count also depends on the final line being terminated.
  for (std::size_t at = 0, end; (end = r.out.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(r.out.substr(at, end - at));
  // One header and 24 * 6 = 144 ten-minute slots.
  ASSERT_EQ(lines.size(), 145u);
  EXPECT_EQ(lines[0], "slot,time,zenith,azimuth,ghi,dni,dhi,poa");
  // Each slot is computed for its middle, so slot 0 stands at 00:05. The zenith angle is above 90
  // degrees, which puts the sun below the horizon and makes all four irradiances 0.
  EXPECT_EQ(lines[1], "0,2024-06-21T00:05,108.426,357.484,0.0,0.0,0.0,0.0");
  // The header takes index 0, so slot 73 is at index 74: 73 * 10 + 5 = 735 minutes, which is
  // 12:15. The site lies 3.4 degrees west of the 15 degree meridian of UTC + 1, and at 4 minutes
  // per degree that accounts for nearly 14 minutes after noon.
  EXPECT_EQ(lines[74].rfind("73,2024-06-21T12:15,24.6", 0), 0u) << lines[74];
  EXPECT_NE(lines[74].find(",179."), std::string::npos) << lines[74];  // due south

  // A logger that follows summer time puts the same sun an hour later on its clock.
  r = RunTool({"--archive", file_, "site", "--set", "--lat", "48.1", "--lon", "11.6", "--tilt", "30", "--azimuth",
               "180", "--timezone", "Europe/Berlin", "--logger-dst", "yes"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = RunTool({"--archive", file_, "clear-sky", "--date", "2024-06-21"});
  ASSERT_EQ(r.code, 0) << r.err;
  // One hour is six slots, so the same zenith moves from slot 73 to 79, and 79 * 10 + 5 = 795
  // minutes is 13:15. The leading CRLF ties the match to the start of a line.
  EXPECT_NE(r.out.find("\r\n79,2024-06-21T13:15,24.6"), std::string::npos) << r.out;
}
