// The performance figures read from an archive of crafted rows, SQLite and
// PostgreSQL alike, and the CSV tables quorvan-archive writes from them.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "ArchiveStore.h"
#include "LoopbackAddresses.h"
#include "PerformanceQueries.h"
#include "PerformanceTables.h"
#include "PostgresServer.h"

namespace {
constexpr ArchiveDate D(int day) { return ArchiveDate{2024, 6, day}; }

// Ten ended days of a 2-inverter plant of 10 kWp (12 kWp from the 5th) and
// today, 11 June, at 12:05. Each day makes 9.6 kWh under 1.2 kWh/m², except:
// day 3 misses a sample, day 4 is dark (0.48 kWh/m²), day 9 ended with the
// plant still producing, and on day 10 inverter 2 makes 1 kWh of the 9.6.
ArchiveRecords CraftedPlant() {
  ArchiveRecords r;
  r.settings.push_back(SettingsRow{D(1), {{537, 2}, {538, 100}}});
  r.settings.push_back(SettingsRow{D(5), {{537, 2}, {538, 120}}});
  for (int day = 1; day <= 10; ++day) {
    for (int i = 0; i < 144; ++i) {
      if (day == 3 && i == 70) continue;
      r.samples.push_back(SampleRow{D(day), i, 1000, day == 4 ? 20 : 50});
    }
    r.days.push_back(DayRow{D(day), 9.6});
    const double second = day == 10 ? 1.0 : 4.8;
    r.inverters.push_back(InverterRow{D(day), 1, 0, 9.6 - second, 100});
    r.inverters.push_back(InverterRow{D(day), 2, 0, second, 100});
    r.cycles.push_back(CycleRow{ArchiveTime{D(day), 23, 59}, day == 9 ? 500 : 0, 9.6, 30});
  }
  // Availability counts the minutes with both values whose sum reaches
  // 50 W/kWp: 25 on day 10, where inverter 2 stands still, 19 on day 8.
  for (int m = 0; m < 25; ++m) {
    r.minutes.push_back(MinuteRow{ArchiveTime{D(10), 12, m}, 1, 3000});
    r.minutes.push_back(MinuteRow{ArchiveTime{D(10), 12, m}, 2, 0});
  }
  r.minutes.push_back(MinuteRow{ArchiveTime{D(10), 13, 0}, 1, 3000});  // inverter 2 has no value
  r.minutes.push_back(MinuteRow{ArchiveTime{D(10), 13, 3}, 1, 300});   // 500 W of 600: too little
  r.minutes.push_back(MinuteRow{ArchiveTime{D(10), 13, 3}, 2, 200});
  for (int m = 0; m < 19; ++m) {
    r.minutes.push_back(MinuteRow{ArchiveTime{D(8), 12, m}, 1, 3000});
    r.minutes.push_back(MinuteRow{ArchiveTime{D(8), 12, m}, 2, 3000});
  }
  for (int i = 0; i <= 72; ++i) r.samples.push_back(SampleRow{D(11), i, 1000, 50});
  r.cycles.push_back(CycleRow{ArchiveTime{D(11), 12, 4}, 2000, 4.9, 30});
  r.cycles.push_back(CycleRow{ArchiveTime{D(11), 12, 5}, 2000, 5.0, 30});
  r.alerts.push_back(AlertRow{ArchiveTime{D(10), 15, 0}, "inverter_2", true});
  r.alerts.push_back(AlertRow{ArchiveTime{D(10), 15, 0}, "logger", true});
  r.alerts.push_back(AlertRow{ArchiveTime{D(10), 16, 0}, "logger", false});
  return r;
}

struct Backend {
  const char* name;
  bool postgres;
};

class PerformanceQueries : public ::testing::TestWithParam<Backend> {
 protected:
  static void SetUpTestSuite() {
    server_ = new PostgresServer(QString::fromLatin1(Loopback("PerformanceQueriesTest", "database")));
    server_->Start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    QString target = dir_.filePath(QStringLiteral("archive.sqlite"));
    if (GetParam().postgres) {
      ASSERT_TRUE(server_->running()) << server_->error().toStdString();
      target = server_->NewDatabase();
      ASSERT_FALSE(target.isEmpty()) << server_->error().toStdString();
    }
    QString error;
    store_ = ArchiveStore::Open(target, false, &error);
    ASSERT_TRUE(store_) << error.toStdString();
    ASSERT_TRUE(store_->Write(QStringLiteral("plant"), CraftedPlant(), &error)) << error.toStdString();
    ArchiveRecords other;
    other.cycles.push_back(CycleRow{ArchiveTime{D(11), 8, 0}, 0, std::nullopt, 12});
    ASSERT_TRUE(store_->Write(QStringLiteral("zweite"), other, &error)) << error.toStdString();
  }
  static PostgresServer* server_;
  QTemporaryDir dir_;
  std::unique_ptr<ArchiveStore> store_;
};
PostgresServer* PerformanceQueries::server_ = nullptr;

std::string Csv(const PerformanceTable& t) { return CsvText(t); }
}  // namespace

TEST_P(PerformanceQueries, DaysAndPeriods) {
  QString error;
  const auto days = DailyPerformance(*store_, QStringLiteral("plant"), std::nullopt, std::nullopt, &error);
  ASSERT_TRUE(days) << error.toStdString();
  const std::string csv = Csv(PeriodTable(PerformanceByPeriod(*days, PerformancePeriod::Day), PerformancePeriod::Day));
  EXPECT_EQ(csv.substr(0, csv.find("2024-06-05")),
            "period,energy_kwh,irradiation_kwh_m2,rated_kwp,specific_yield_kwh_kwp,performance_ratio,clear,csr\r\n"
            "2024-06-01,9.60,1.200,10.0,0.960,0.800,,\r\n"
            "2024-06-02,9.60,1.200,10.0,0.960,0.800,,\r\n"
            "2024-06-03,9.60,,10.0,0.960,,,\r\n"      // a sample missing: no irradiation
            "2024-06-04,9.60,0.480,10.0,0.960,,,\r\n");  // too dark for a ratio
  EXPECT_NE(csv.find("2024-06-05,9.60,1.200,12.0,0.800,0.667,,\r\n"), std::string::npos) << csv;
  // Today: the samples up to 12:00 and the newest cycle's energy.
  EXPECT_NE(csv.find("2024-06-11,5.00,0.608,12.0,0.417,0.685,,\r\n"), std::string::npos) << csv;

  const auto months = PerformanceByPeriod(*days, PerformancePeriod::Month);
  ASSERT_EQ(months.size(), 1u);
  const double pooled = (9.6 * 8 + 5.0) / (2 * 10 * 1.2 + 6 * 12 * 1.2 + 12 * 73 * 50 / 6000.0);
  EXPECT_NEAR(*months[0].performanceRatio, pooled, 1e-9);
  EXPECT_EQ(*months[0].ratedKwp, 12.0);

  const auto range = DailyPerformance(*store_, QStringLiteral("plant"), D(2), D(3), &error);
  ASSERT_TRUE(range);
  ASSERT_EQ(range->size(), 2u);
  EXPECT_EQ(range->front().date, D(2));
}

TEST_P(PerformanceQueries, InvertersOfADay) {
  QString error;
  const auto day10 = InverterPerformance(*store_, QStringLiteral("plant"), D(10), D(10), &error);
  ASSERT_TRUE(day10) << error.toStdString();
  EXPECT_EQ(Csv(InverterTable(InverterFiguresSummed(*day10))),
            "inverter,energy_kwh,expected_kwh,lost_kwh,availability\r\n"
            "1,8.60,4.80,0.00,1.000\r\n"
            "2,1.00,4.80,3.80,0.000\r\n");
  // Day 9 ended producing: its rows may be partial, so no figures.
  const auto day9 = InverterPerformance(*store_, QStringLiteral("plant"), D(9), D(9), &error);
  ASSERT_TRUE(day9);
  EXPECT_EQ(Csv(InverterTable(InverterFiguresSummed(*day9))), "inverter,energy_kwh,expected_kwh,lost_kwh,availability\r\n");
  const auto day8 = InverterPerformance(*store_, QStringLiteral("plant"), D(8), D(8), &error);
  ASSERT_TRUE(day8);
  EXPECT_EQ(Csv(InverterTable(InverterFiguresSummed(*day8))),
            "inverter,energy_kwh,expected_kwh,lost_kwh,availability\r\n"
            "1,4.80,4.80,0.00,\r\n"  // 19 minutes are too few
            "2,4.80,4.80,0.00,\r\n");
  // Over the month: days 1..7 have fewer than 7 days before them to learn from.
  const auto month = InverterPerformance(*store_, QStringLiteral("plant"), D(1), D(30), &error);
  ASSERT_TRUE(month);
  const auto sums = InverterFiguresSummed(*month);
  ASSERT_EQ(sums.size(), 2u);
  EXPECT_NEAR(*sums[1].energyKwh, 4.8 * 8 + 1.0, 1e-9);  // days 1..8 and 10; 9 not complete
  EXPECT_NEAR(*sums[1].lostKwh, 3.8, 1e-9);
  EXPECT_NEAR(*sums[1].availability, 19.0 / 44.0, 1e-9);
}

TEST_P(PerformanceQueries, InvertersSoFarLearnFromTheDaysBefore) {
  QString error;
  // Day 10's own energies against the days before it: the figures of the ended day.
  const auto before10 = InverterDaysBefore(*store_, QStringLiteral("plant"), D(10), &error);
  ASSERT_TRUE(before10) << error.toStdString();
  const InverterDay day10 = InverterFiguresSoFar(*before10, D(10), {8.6, 1.0});
  ASSERT_EQ(day10.inverters.size(), 2u);
  EXPECT_NEAR(*day10.inverters[0].lostKwh, 0.0, 1e-9);
  EXPECT_NEAR(*day10.inverters[1].lostKwh, 3.8, 1e-9);
  // Today at noon: day 9 (ended producing) teaches nothing, nor does inverter
  // 2's share of day 10 (below 0.5); its normal share stays 1.
  const auto before11 = InverterDaysBefore(*store_, QStringLiteral("plant"), D(11), &error);
  ASSERT_TRUE(before11) << error.toStdString();
  const InverterDay today = InverterFiguresSoFar(*before11, D(11), {3.0, 1.0});
  ASSERT_EQ(today.inverters.size(), 2u);
  EXPECT_NEAR(*today.inverters[0].lostKwh, 0.0, 1e-9);
  EXPECT_NEAR(*today.inverters[1].expectedKwh, 2.0, 1e-9);
  EXPECT_NEAR(*today.inverters[1].lostKwh, 1.0, 1e-9);
  // Six complete days before the 7th: too few to tell.
  const auto before7 = InverterDaysBefore(*store_, QStringLiteral("plant"), D(7), &error);
  ASSERT_TRUE(before7) << error.toStdString();
  EXPECT_FALSE(InverterFiguresSoFar(*before7, D(7), {4.8, 4.8}).inverters[1].lostKwh);
}

TEST_P(PerformanceQueries, DegradationNotYetDeterminable) {
  QString error;
  const auto d = PlantDegradation(*store_, QStringLiteral("plant"), std::nullopt, &error);
  ASSERT_TRUE(d) << error.toStdString();
  EXPECT_EQ(Csv(DegradationTable(*d)),
            "pairs,first_date,last_date,rate_pct_per_year,low_pct_per_year,high_pct_per_year,method\r\n"
            "0,2024-06-01,2024-06-10,,,,performance_ratio\r\n");
}

TEST_P(PerformanceQueries, FleetOfEveryPlant) {
  QString error;
  const auto fleet = Fleet(*store_, std::nullopt, &error);
  ASSERT_TRUE(fleet) << error.toStdString();
  const double pooled = (9.6 * 8 + 5.0) / (2 * 10 * 1.2 + 6 * 12 * 1.2 + 12 * 73 * 50 / 6000.0);
  EXPECT_EQ(Csv(FleetTable(*fleet)),
            "plant,last_cycle,today_kwh,performance_ratio_yesterday,performance_ratio_30d,problems\r\n"
            "plant,2024-06-11T12:05,5.00,0.667," + FixedText(pooled, 3) + ",inverter_2\r\n"
            "zweite,2024-06-11T08:00,,,,\r\n");
  // On a past date: that day's energy and the problems open then.
  const auto past = Fleet(*store_, D(10), &error);
  ASSERT_TRUE(past);
  EXPECT_EQ(*(*past)[0].lastCycle, (ArchiveTime{D(10), 23, 59}));
  EXPECT_DOUBLE_EQ(*(*past)[0].todayKwh, 9.6);
}

// More than the plant problem's 400 days after the rated power was last
// archived, the fleet still rates the plant by it.
TEST_P(PerformanceQueries, FleetKeepsTheRatedPowerFromBeforeItsDays) {
  ArchiveRecords later;
  for (const ArchiveDate d : {ArchiveDate{2025, 7, 31}, ArchiveDate{2025, 8, 1}}) {
    for (int i = 0; i < 144; ++i) later.samples.push_back(SampleRow{d, i, 1000, 50});
    later.days.push_back(DayRow{d, 9.6});
    later.cycles.push_back(CycleRow{ArchiveTime{d, 23, 59}, 0, 9.6, 30});
  }
  QString error;
  ASSERT_TRUE(store_->Write(QStringLiteral("plant"), later, &error)) << error.toStdString();
  const auto fleet = Fleet(*store_, ArchiveDate{2025, 8, 1}, &error);
  ASSERT_TRUE(fleet) << error.toStdString();
  ASSERT_TRUE((*fleet)[0].ratioYesterday);
  EXPECT_EQ(FixedText(*(*fleet)[0].ratioYesterday, 3), "0.667");  // 9.6 kWh of 12 kWp under 1.2 kWh/m²
}

TEST_P(PerformanceQueries, PlantProblemFromTheArchive) {
  ArchiveRecords low;
  for (int i = 0; i < 144; ++i) low.samples.push_back(SampleRow{D(11), i, 1000, 50});
  low.days.push_back(DayRow{D(11), 4.0});  // 0.28 against a median of 0.67
  low.cycles.push_back(CycleRow{ArchiveTime{D(12), 6, 0}, 0, 0.0, 30});
  QString error;
  ASSERT_TRUE(store_->Write(QStringLiteral("plant"), low, &error)) << error.toStdString();
  const auto days = PlantProblemDays(*store_, QStringLiteral("plant"), std::nullopt, &error);
  ASSERT_TRUE(days) << error.toStdString();
  ASSERT_FALSE(days->empty());
  EXPECT_EQ(days->back().date, D(11));
  EXPECT_TRUE(days->back().raised);
  const auto fleet = Fleet(*store_, std::nullopt, &error);
  ASSERT_TRUE(fleet);
  EXPECT_EQ((*fleet)[0].problems, (std::vector<std::string>{"inverter_2", kPlantProblemSubject}));
}

TEST_P(PerformanceQueries, UnknownPlantIsAnError) {
  QString error;
  EXPECT_FALSE(DailyPerformance(*store_, QStringLiteral("nirgends"), std::nullopt, std::nullopt, &error));
  EXPECT_NE(error.indexOf(QStringLiteral("nirgends")), -1);
  EXPECT_FALSE(PlantDegradation(*store_, QStringLiteral("x'; DROP TABLE days; --"), std::nullopt, &error));
}

INSTANTIATE_TEST_SUITE_P(Backends, PerformanceQueries,
                         ::testing::Values(Backend{"SQLite", false}, Backend{"PostgreSQL", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PerformanceTables, NumbersIgnoreTheLocaleAndFieldsAreQuoted) {
  EXPECT_EQ(FixedText(0.6666, 3), "0.667");
  EXPECT_EQ(FixedText(-0.0004, 3), "0.000");
  EXPECT_EQ(FixedText(1234.5, 1), "1234.5");
  PerformanceTable t{{"a", "b"}, {{std::string("x,y"), std::nullopt}}};
  EXPECT_EQ(CsvText(t), "a,b\r\n\"x,y\",\r\n");
}
