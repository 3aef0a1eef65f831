// Archives filled by the simulator: the rows a polling service would have
// left, and the degradation they were simulated with recovered from them.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ArchiveRecords.h"
#include "ArchiveStore.h"
#include "PerformanceQueries.h"
#include "SimArchiveFill.h"
#include "SimOptions.h"

namespace {
// The options, or none with the reason in `error`.
std::optional<SimOptions> ParseSim(const std::vector<std::string>& args, std::string& error) {
  const ParsedOptions<SimOptions> parsed = ParseSimOptions(args);
  error = parsed.text.toStdString();
  if (parsed.outcome == ParseOutcome::Error) return std::nullopt;
  return parsed.options;
}

std::unique_ptr<ArchiveStore> Filled(const QString& file, const PlantConfig& plant, const LoggerTime& from,
                                     const LoggerTime& to) {
  QString error;
  auto store = ArchiveStore::Open(file, false, &error);
  EXPECT_TRUE(store) << error.toStdString();
  if (store) {
    EXPECT_TRUE(FillArchive(*store, QStringLiteral("plant"), plant, from, to, &error)) << error.toStdString();
  }
  return store;
}

int Lines(const std::string& csv) { return int(std::count(csv.begin(), csv.end(), '\n')) - 1; }
}  // namespace

TEST(SimArchiveFill, DaysLookAsAServicePollingThroughThemLeftThem) {
  QTemporaryDir dir;
  PlantConfig plant;
  plant.counters = 3;
  const auto store = Filled(dir.filePath(QStringLiteral("a.sqlite")), plant, {2024, 6, 1}, {2024, 6, 20});
  ASSERT_TRUE(store);
  QString error;
  std::string csv;
  CsvQuery q;
  q.date = QDate(2024, 6, 10);
  for (const auto& [record, rows] : std::vector<std::pair<ArchiveRecord, int>>{
           {ArchiveRecord::Samples, 144}, {ArchiveRecord::Cycles, 1440}, {ArchiveRecord::Inverters, 3},
           {ArchiveRecord::Minutes, 480 * 3}}) {
    q.record = record;
    ASSERT_TRUE(store->ExportCsv(QStringLiteral("plant"), q, csv, &error)) << error.toStdString();
    EXPECT_EQ(Lines(csv), rows) << int(record);
  }
  q.record = ArchiveRecord::Cycles;
  ASSERT_TRUE(store->ExportCsv(QStringLiteral("plant"), q, csv, &error));
  EXPECT_NE(csv.find("2024-06-10T23:59,0,"), std::string::npos);  // the night's plant power
  // The logger's whole daily table of the year came with the first day.
  q = CsvQuery{};
  q.from = QDate(2024, 1, 1);
  q.to = QDate(2024, 6, 20);
  ASSERT_TRUE(store->ExportCsv(QStringLiteral("plant"), q, csv, &error));
  EXPECT_EQ(Lines(csv), 31 + 29 + 31 + 30 + 31 + 20);

  // Every filled day ended at night: each has figures, inverters included.
  const auto days = DailyPerformance(*store, QStringLiteral("plant"), ArchiveDate{2024, 6, 1}, std::nullopt, &error);
  ASSERT_TRUE(days) << error.toStdString();
  ASSERT_EQ(days->size(), 20u);
  for (const DayPerformance& d : *days) {
    ASSERT_TRUE(d.irradiationKwhM2) << ArchiveDateText(d.date);
    EXPECT_EQ(d.performanceRatio.has_value(), *d.irradiationKwhM2 >= 0.5) << ArchiveDateText(d.date);
    if (d.performanceRatio) {
      EXPECT_GT(*d.performanceRatio, 0.6);
      EXPECT_LT(*d.performanceRatio, 0.95);
    }
  }
  const auto inverters = InverterPerformance(*store, QStringLiteral("plant"), {2024, 6, 10}, {2024, 6, 20}, &error);
  ASSERT_TRUE(inverters);
  for (const InverterFigures& f : InverterFiguresSummed(*inverters)) {
    ASSERT_TRUE(f.lostKwh && f.availability) << f.inverter;
    EXPECT_LT(*f.lostKwh, 0.1 * *f.energyKwh);
    EXPECT_GT(*f.availability, 0.9);
  }
}

TEST(SimArchiveFill, DegradationRecoveredFromTheArchive) {
  QTemporaryDir dir;
  for (double pct : {0.0, 0.5, 1.5}) {
    SCOPED_TRACE(pct);
    PlantConfig plant;
    plant.counters = 1;
    plant.seed = 5;
    plant.degradationPct = pct;
    plant.degradationFromDay = DayNumber(2022, 1, 1);
    const auto store = Filled(dir.filePath(QStringLiteral("d%1.sqlite").arg(pct)), plant, {2023, 1, 1}, {2025, 1, 2});
    ASSERT_TRUE(store);
    QString error;
    const auto d = PlantDegradation(*store, QStringLiteral("plant"), std::nullopt, &error);
    ASSERT_TRUE(d) << error.toStdString();
    ASSERT_TRUE(d->determinable);
    EXPECT_NEAR(d->ratePctPerYear, -pct, 0.2);
    EXPECT_LE(d->lowPctPerYear, d->ratePctPerYear);
    EXPECT_GE(d->highPctPerYear, d->ratePctPerYear);
    const auto again = PlantDegradation(*store, QStringLiteral("plant"), std::nullopt, &error);
    EXPECT_EQ(again->lowPctPerYear, d->lowPctPerYear);
    EXPECT_EQ(again->highPctPerYear, d->highPctPerYear);

    // One year of the same archive is not enough.
    if (pct == 0.5) {
      const auto year = DailyPerformance(*store, QStringLiteral("plant"), ArchiveDate{2023, 1, 1},
                                         ArchiveDate{2023, 12, 31}, &error);
      ASSERT_TRUE(year);
      std::vector<DatedRatio> ratios;
      for (const DayPerformance& day : *year)
        if (day.performanceRatio) ratios.push_back(DatedRatio{day.date, *day.performanceRatio});
      EXPECT_FALSE(DegradationOf(ratios).determinable);
    }
  }
}

// A plant of 10 kWp on 20 inverters under the weather of one of 240 kWp: the
// logger's 100 W power steps must not make its healthy inverters look down,
// nor its days record's 0.1 kWh steps bend its degradation.
TEST(SimArchiveFill, SmallPlantFiguresAsFairAsALargeOnes) {
  QTemporaryDir dir;
  std::vector<double> rates;
  for (const char* kwp : {"10", "240"}) {
    SCOPED_TRACE(kwp);
    std::string error;
    const auto options = ParseSim({"--fill-archive", "a.sqlite", "--from", "2023-04-21", "--to", "2025-06-20",
                                   "--counters", "20", "--rated-kwp", kwp, "--degradation", "0.7"},
                                  error);
    ASSERT_TRUE(options) << error;
    const auto store = Filled(dir.filePath(QStringLiteral("p%1.sqlite").arg(kwp)), SimPlantConfig(*options),
                              *options->fillFrom, *options->fillTo);
    ASSERT_TRUE(store);
    QString why;
    const auto d = PlantDegradation(*store, QStringLiteral("plant"), std::nullopt, &why);
    ASSERT_TRUE(d) << why.toStdString();
    ASSERT_TRUE(d->determinable);
    rates.push_back(d->ratePctPerYear);
    for (const auto& [from, to] : {std::pair{ArchiveDate{2024, 10, 1}, ArchiveDate{2024, 10, 31}},
                                   std::pair{ArchiveDate{2025, 5, 1}, ArchiveDate{2025, 5, 31}}}) {
      const auto month = InverterPerformance(*store, QStringLiteral("plant"), from, to, &why);
      ASSERT_TRUE(month) << why.toStdString();
      const auto sums = InverterFiguresSummed(*month);
      ASSERT_EQ(sums.size(), 20u);
      for (const InverterFigures& f : sums) {
        // An autumn month may be too dim for the smallest inverters to show: no figure, not a low one.
        ASSERT_TRUE(f.availability || from.month == 10) << f.inverter;
        EXPECT_GE(f.availability.value_or(1), 0.99) << ArchiveDateText(from) << " inverter " << f.inverter;
      }
    }
  }
  EXPECT_NEAR(rates[0], rates[1], 0.02);
  EXPECT_NEAR(rates[1], -0.7, 0.05);
}

// The demo's way: a fill of the past, then a live logger whose first
// sequence rewrites the year's days from its own memory. Given the same
// --since, both age the plant alike and the rate stays what the fill gave.
TEST(SimArchiveFill, LiveLoggerAgesThePlantAsItsFillDid) {
  const auto with = [](std::vector<std::string> args) {
    for (const char* a : {"--counters", "4", "--degradation", "0.7", "--since", "2023-04-21"}) args.push_back(a);
    return args;
  };
  std::string error;
  const auto fill = ParseSim(with({"--fill-archive", "a.sqlite", "--from", "2023-04-21", "--to", "2025-06-20"}), error);
  ASSERT_TRUE(fill) << error;
  const auto live = ParseSim(with({"--clock", "2025-06-21 12:00"}), error);
  ASSERT_TRUE(live) << error;

  QTemporaryDir dir;
  const auto store = Filled(dir.filePath(QStringLiteral("a.sqlite")), SimPlantConfig(*fill), *fill->fillFrom,
                            *fill->fillTo);
  ASSERT_TRUE(store);
  QString why;
  const auto filled = PlantDegradation(*store, QStringLiteral("plant"), std::nullopt, &why);
  ASSERT_TRUE(filled && filled->determinable) << why.toStdString();

  SimPlant logger(SimPlantConfig(*live));
  PlantDataImage image;
  logger.Fill(MinuteNumber(*live->clock), image);
  std::bitset<32> all;
  for (int b = 1; b <= 31; ++b) all.set(std::size_t(b));
  ASSERT_TRUE(store->Write(QStringLiteral("plant"), RecordsOfSequence(image, all), &why)) << why.toStdString();
  const auto after = PlantDegradation(*store, QStringLiteral("plant"), std::nullopt, &why);
  ASSERT_TRUE(after && after->determinable) << why.toStdString();
  EXPECT_EQ(after->last, (ArchiveDate{2025, 6, 20}));  // the live day made the fill's last day an ended one
  EXPECT_NEAR(after->ratePctPerYear, filled->ratePctPerYear, 0.02);
  EXPECT_NEAR(after->ratePctPerYear, -0.7, 0.1);
}

TEST(SimArchiveFill, OptionsOfTheFill) {
  std::string error;
  const auto o = ParseSim({"--fill-archive", "a.sqlite", "--from", "2024-02-28", "--to", "2024-03-01",
                                  "--plant", "dach-sued", "--degradation", "0.5", "--counters", "4"},
                                 error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->fillArchive, "a.sqlite");
  EXPECT_EQ(FormatLoggerTime(*o->fillFrom), "2024-02-28 00:00");
  EXPECT_EQ(FormatLoggerTime(*o->fillTo), "2024-03-01 00:00");
  EXPECT_EQ(o->plantName, "dach-sued");
  const PlantConfig plant = SimPlantConfig(*o);
  EXPECT_EQ(plant.degradationPct, 0.5);
  // The modules age from the recording start the filled days show.
  const LoggerTime start = SimPlant(plant).RecordingStart(*o->fillFrom);
  EXPECT_EQ(plant.degradationFromDay, DayNumber(start.year, start.month, 1));
  // ... unless --since names the day they age from.
  const auto since = ParseSim({"--clock", "2026-06-21 12:00", "--since", "2024-04-21"}, error);
  ASSERT_TRUE(since) << error;
  EXPECT_EQ(SimPlantConfig(*since).degradationFromDay, DayNumber(2024, 4, 21));

  const std::vector<std::vector<std::string>> bad = {
      {"--fill-archive", "a.sqlite", "--from", "2024-01-01"},
      {"--from", "2024-01-01", "--to", "2024-01-02"},
      {"--plant", "dach"},
      {"--fill-archive", "a.sqlite", "--from", "2024-01-02", "--to", "2024-01-01"},
      {"--fill-archive", "a.sqlite", "--from", "2024-02-30", "--to", "2024-03-01"},
      {"--fill-archive", "a.sqlite", "--from", "2024-1-1", "--to", "2024-03-01"},
      {"--fill-archive", "a.sqlite", "--from", "2024-01-01", "--to", "2024-03-01", "--plant", "dach sued"},
      {"--degradation", "-1"},
      {"--since", "2024-02-30"},
  };
  for (const auto& args : bad) {
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    EXPECT_FALSE(ParseSim(args, error)) << joined;
  }
}
