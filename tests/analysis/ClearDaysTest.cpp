// Clear days, the clear-sky ratio, the problem on clear days and degradation
// from clear days; the logger's clock against UTC; the stored site.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ClearDays.h"
#include "PlantSites.h"

namespace {
// South-facing at 30 degrees. The last field is loggerDst: false keeps the logger on standard
// time, UTC + 60 minutes, all year, so midsummer slots are not shifted by summer time.
const PlantSite kMunich{48.1, 11.6, 520, 30, 180, QStringLiteral("Europe/Berlin"), false};
constexpr ArchiveDate kMidsummer{2024, 6, 21};
constexpr double kRatedKwp = 10;

// 0.8 of P0 x poa / 1000 at slot i: a clear day's power.
double Clear08(const sky::ClearSkyDay& sky, int i) { return 0.8 * kRatedKwp * sky[std::size_t(i)].poa; }

using PowerOf = std::function<std::optional<double>(const sky::ClearSkyDay&, int)>;
// An empty optional from the function stays an empty slot, meaning no sample was taken; that
// differs from a sample of 0 W.
DayPowerSamples Power(const sky::ClearSkyDay& sky, const PowerOf& power) {
  DayPowerSamples p;
  for (int i = 0; i < sky::kSlotsPerDay; ++i) p[std::size_t(i)] = power(sky, i);
  return p;
}

// The power is a function of the computed sky, so each case is a distortion of the ideal curve and
// needs no recorded data.
struct DecisionCase {
  const char* name;
  PowerOf power;
  double ratedKwp;
  bool clear;
};

class ClearDayDecision : public ::testing::TestWithParam<DecisionCase> {};

// Sky slots of the midsummer day lie between about 06:30 and 18:00 logger time.
const DecisionCase kDecisions[] = {
    {"FollowsTheSky", Clear08, kRatedKwp, true},
    // Correlation and variation do not see the level: half the output is still a clear day.
    {"HalfOutput", [](const auto& s, int i) { return Clear08(s, i) / 2; }, kRatedKwp, true},
    {"MorningMissingStillEnough",
     [](const auto& s, int i) { return i >= 40 && i < 48 ? std::nullopt : std::optional(Clear08(s, i)); }, kRatedKwp,
     true},
    {"TooFewSamples",
     [](const auto& s, int i) { return i >= 40 && i < 60 ? std::nullopt : std::optional(Clear08(s, i)); }, kRatedKwp,
     false},
    {"BrokenClouds", [](const auto& s, int i) { return Clear08(s, i) * (i % 3 ? 1.0 : 0.6); }, kRatedKwp, false},
    {"SlightHaze", [](const auto& s, int i) { return Clear08(s, i) * (i % 2 ? 0.95 : 1.0); }, kRatedKwp, true},
    // Inverters clipped at 40 % of P0: the ratio falls at noon.
    {"Clipped", [](const auto& s, int i) { return std::min(Clear08(s, i), 0.4 * kRatedKwp * 1000); }, kRatedKwp,
     false},
    // The curve two hours late: a logger clock taken in the wrong zone.
    {"TwoHoursLate", [](const auto& s, int i) { return i >= 12 ? Clear08(s, i - 12) : 0.0; }, kRatedKwp, false},
    {"FlatPower", [](const auto& s, int i) { return Clear08(s, i) > 0 ? 3000.0 : 0.0; }, kRatedKwp, false},
    {"NoRatedPower", Clear08, 0, false},
};

// A slot is ten minutes, so the late curve is shifted by 12 slots. Of the roughly 69 sky slots,
// the 8 missing in the morning case leave about 88 %, enough for a decision; the 20 of the other
// case leave about 71 %, which is too few.
TEST_P(ClearDayDecision, FollowsTheRules) {
  const DecisionCase& c = GetParam();
  const sky::ClearSkyDay sky = ClearSkyOfSiteDay(kMunich, kMidsummer);
  const ClearDayTest t = ClearDayTestOf(sky, Power(sky, c.power), c.ratedKwp);
  // Correlation and variation can be absent, for instance with too few samples; -9 marks that in
  // the message, as no correlation can have that value.
  EXPECT_EQ(t.clear, c.clear) << "sky slots " << t.skySlots << ", sampled " << t.sampled << ", correlation "
                              << t.correlation.value_or(-9) << ", variation " << t.variation.value_or(-9);
}
INSTANTIATE_TEST_SUITE_P(Cases, ClearDayDecision, ::testing::ValuesIn(kDecisions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClearDays, CoverageBoundaryIsEightyPercent) {
  const sky::ClearSkyDay sky = ClearSkyOfSiteDay(kMunich, kMidsummer);
  std::vector<int> skySlots;
  for (int i = 0; i < sky::kSlotsPerDay; ++i)
    if (sky[std::size_t(i)].poa > kClearSkyMinimumPoa) skySlots.push_back(i);
  ASSERT_GT(skySlots.size(), 50u);
  // The most slots that may be missing with 80 % still covered. With 69 sky slots, ceil(55.2) = 56
  // must be there, so 13 may be missing; a 14th leaves 55, or 79.7 %.
  const int mayMiss = int(skySlots.size()) - int(std::ceil(0.8 * double(skySlots.size())));
  for (const int missing : {mayMiss, mayMiss + 1}) {
    DayPowerSamples power = Power(sky, Clear08);
    // Takes out every second sky slot, so the gaps are spread rather than one block. The highest
    // index is 2 x mayMiss, at most 40 % of the list, and stays within range.
    for (int j = 0; j < missing; ++j) power[std::size_t(skySlots[std::size_t(2 * j)])].reset();
    EXPECT_EQ(ClearDayTestOf(sky, power, kRatedKwp).clear, missing == mayMiss) << missing << " missing";
  }
}

TEST(ClearDays, NoSunNoDecisionAndNoCrash) {
  const PlantSite north{78.2, 15.6, 0, 30, 180, QStringLiteral("Arctic/Longyearbyen"), false};
  // The sun stays below the horizon all day, so there is neither a slot to judge nor any
  // irradiation to divide by.
  const sky::ClearSkyDay polarNight = ClearSkyOfSiteDay(north, {2024, 12, 21});
  const ClearSkyDay d = ClearSkyDayOf({2024, 12, 21}, polarNight, DayPowerSamples{}, 0.0, kRatedKwp);
  EXPECT_FALSE(d.clear);
  EXPECT_FALSE(d.ratio);  // Hcs is 0: no ratio
}

TEST(ClearDays, RatioIsEnergyOverRatedPowerTimesClearSkyIrradiation) {
  const sky::ClearSkyDay sky = ClearSkyOfSiteDay(kMunich, kMidsummer);
  const double hcs = sky::ClearSkyPlaneIrradiation(sky);
  // The energy is made to fit: 0.8 x 10 kWp x hcs, divided again by 10 x hcs, must give 0.8
  // whatever hcs is. The bounds below therefore check hcs itself.
  const ClearSkyDay d =
      ClearSkyDayOf(kMidsummer, sky, Power(sky, Clear08), 0.8 * kRatedKwp * hcs, kRatedKwp);
  EXPECT_TRUE(d.clear);
  ASSERT_TRUE(d.ratio);
  EXPECT_NEAR(*d.ratio, 0.8, 1e-12);
  EXPECT_GT(hcs, 7.5);  // a midsummer day on a 30-degree south plane
  EXPECT_LT(hcs, 9.5);
}

// The logger's clock minus UTC.
TEST(ClearDays, LoggerClockAgainstUtc) {
  // minute is the logger's own clock counted from midnight, offset the minutes it runs ahead of
  // UTC. On the two changeover days the rows at 01:00 and 04:00 lie on either side of the change.
  const struct {
    bool dst;
    ArchiveDate date;
    int minute, offset;
  } cases[] = {
      {false, {2024, 1, 15}, 720, 60},  {false, {2024, 7, 15}, 720, 60},  // standard time all year
      {true, {2024, 1, 15}, 720, 60},   {true, {2024, 7, 15}, 720, 120},
      {true, {2024, 3, 31}, 60, 60},    {true, {2024, 3, 31}, 240, 120},  // the day the clock goes forward
      {true, {2024, 10, 27}, 60, 120},  {true, {2024, 10, 27}, 240, 60},
  };
  for (const auto& c : cases) {
    PlantSite site = kMunich;
    site.loggerDst = c.dst;
    EXPECT_EQ(LoggerUtcOffsetMinutes(site, c.date, c.minute), c.offset)
        << c.dst << " " << ArchiveDateText(c.date) << " minute " << c.minute;
  }
  // The day the clock goes forward: the morning in winter time, the afternoon in summer time.
  PlantSite dst = kMunich;
  // kMunich has it off; without this the whole day would stay at 60 minutes and the afternoon
  // check would fail.
  dst.loggerDst = true;
  const sky::ClearSkyDay changing = ClearSkyOfSiteDay(dst, {2024, 3, 31});
  const sky::Site where{48.1, 11.6, 520, {30, 180}};
  // Two reference days with a fixed offset each. Slot 6 is 01:00, before the change, and must
  // match the 60-minute day; slot 90 is 15:00 and must match the 120-minute one.
  const sky::ClearSkyDay winter = sky::ClearSkyOfDay(where, 2024, 3, 31, 60);
  const sky::ClearSkyDay summer = sky::ClearSkyOfDay(where, 2024, 3, 31, 120);
  EXPECT_DOUBLE_EQ(changing[6].zenithDeg, winter[6].zenithDeg);
  EXPECT_DOUBLE_EQ(changing[90].zenithDeg, summer[90].zenithDeg);
}

// A day with a fixed 8 kWh/m² of clear-sky irradiation. The energy is derived from the ratio, so
// the fields agree: 0.8 gives 0.8 x 10 x 8 = 64 kWh.
ClearSkyDay Clear(ArchiveDate date, double ratio, bool clear = true) {
  return ClearSkyDay{date, clear, 8.0, ratio * kRatedKwp * 8.0, kRatedKwp, ratio};
}

TEST(ClearDays, ExpectedEnergyAndTheProblemOnClearDays) {
  std::vector<ClearSkyDay> days;
  // The one day at 0.78 must not move the reference: the median of the five stays exactly 0.8,
  // where a mean would give 0.796.
  for (int d = 1; d <= 5; ++d) days.push_back(Clear({2024, 6, d}, d == 3 ? 0.78 : 0.8));
  days.push_back(Clear({2024, 6, 6}, 0.2, false));  // a cloudy day counts for nothing
  days.push_back(Clear({2024, 6, 7}, 0.4));         // half: raised against 0.8
  days.push_back(Clear({2024, 6, 8}, 0.67));        // under 0.85 x 0.8 = 0.68: still open
  days.push_back(Clear({2024, 6, 9}, 0.69));        // cleared

  const auto expected = ClearSkyExpectations(days);
  // Nine days go in and eight come out: the cloudy 6 June has no entry, so index 5 is 7 June and
  // index 4 is 5 June.
  ASSERT_EQ(expected.size(), 8u);
  EXPECT_FALSE(expected[4].reference);  // four clear days before it: too few
  ASSERT_TRUE(expected[5].expectedKwh);
  EXPECT_DOUBLE_EQ(*expected[5].reference, 0.8);
  // 10 kWp x 8 x 0.8 = 64 kWh expected on 7 June, taken from the days before it; its own poor
  // ratio of 0.4 does not lower its expectation.
  EXPECT_DOUBLE_EQ(*expected[5].expectedKwh, kRatedKwp * 8.0 * 0.8);

  const auto problem = ClearSkyProblemOver(days);
  ASSERT_EQ(problem.size(), 8u);
  EXPECT_TRUE(problem[5].raised);
  EXPECT_EQ(problem[5].date, (ArchiveDate{2024, 6, 7}));
  EXPECT_DOUBLE_EQ(*problem[5].reference, 0.8);
  // 0.67 is far better than the day before but below 0.68, so the problem stays open; 0.69 on the
  // next day closes it.
  EXPECT_TRUE(problem[6].open);
  EXPECT_FALSE(problem[6].cleared);
  EXPECT_TRUE(problem[7].cleared);
  EXPECT_FALSE(problem[7].open);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(problem[std::size_t(i)].raised) << i;
}

// Clear days with a CSR that falls by `pctPerYear`, `perMonth` of them in each of `months` months.
std::vector<ClearSkyDay> AgeingClearDays(int months, int perMonth, double pctPerYear) {
  std::vector<ClearSkyDay> days;
  for (int m = 0; m < months; ++m)
    for (int k = 0; k < perMonth; ++k) {
      // Months run on over the year's end: m = 13 is February 2021. The days are the 5th, 12th and
      // 19th, which exist in every month.
      const ArchiveDate date{2020 + m / 12, m % 12 + 1, 5 + 7 * k};
      const double years = (m + k / 30.0) / 12.0;
      // The factors go 0.99, 1.01, 0.99, so with three days a month the median is the first day's
      // value each time. The scatter cancels out and only the ageing is left in the monthly
      // figures.
      days.push_back(Clear(date, 0.8 * (1 - pctPerYear / 100 * years) * (k % 2 ? 1.01 : 0.99)));
    }
  return days;
}

TEST(ClearDays, DegradationFromMonthlyMediansOfClearDays) {
  const Degradation d = ClearSkyDegradationOf(AgeingClearDays(36, 3, 1.0));
  EXPECT_EQ(d.method, DegradationMethod::ClearSky);
  ASSERT_TRUE(d.determinable);
  // 36 months give 24 pairs when each is set against the one twelve months before, as the first
  // year has no partner.
  EXPECT_EQ(d.pairs, 24);
  // The loss is 1 % of the starting value a year; measured against an already lowered earlier
  // value it comes out slightly larger, hence the tolerance.
  EXPECT_NEAR(d.ratePctPerYear, -1.0, 0.05);
  EXPECT_LE(d.lowPctPerYear, d.ratePctPerYear);
  EXPECT_GE(d.highPctPerYear, d.ratePctPerYear);
  EXPECT_EQ(d.first, (ArchiveDate{2020, 1, 5}));

  EXPECT_FALSE(ClearSkyDegradationOf(AgeingClearDays(23, 3, 1.0)).determinable);  // under 24 months
  EXPECT_TRUE(ClearSkyDegradationOf(AgeingClearDays(24, 3, 1.0)).determinable);
  // Two clear days do not make a usable month, so no pair forms although the span of 36 months
  // would be long enough.
  const Degradation fewDays = ClearSkyDegradationOf(AgeingClearDays(36, 2, 1.0));  // no month has 3
  EXPECT_FALSE(fewDays.determinable);
  EXPECT_EQ(fewDays.pairs, 0);
}

TEST(ClearDays, DegradationIntervalSpansScatteredMonths) {
  std::vector<ClearSkyDay> days = AgeingClearDays(36, 3, 1.0);
  // i / 3 is an integer division and gives the month, so its three days are scaled alike and the
  // median moves with them, by up to 2 %. Scaling days one by one could partly vanish in the
  // median.
  for (std::size_t i = 0; i < days.size(); ++i) *days[i].ratio *= 1 + 0.02 * std::sin(double(i / 3) * 1.7);
  const Degradation d = ClearSkyDegradationOf(days);
  ASSERT_TRUE(d.determinable);
  // Strictly below and above here, while the smooth series also allows an interval of no width.
  EXPECT_LT(d.lowPctPerYear, d.ratePctPerYear);
  EXPECT_GT(d.highPctPerYear, d.ratePctPerYear);
}

// The message has to begin with the option at fault. Each row spoils one field of a valid site, so
// no other check can answer for it. The latitude of -90 shows that the limit itself is allowed.
TEST(PlantSites, ValuesAreChecked) {
  const struct {
    std::function<void(PlantSite&)> change;
    const char* problem;  // empty: fine
  } cases[] = {
      {[](PlantSite&) {}, ""},
      {[](PlantSite& s) { s.latitudeDeg = -90; }, ""},
      {[](PlantSite& s) { s.latitudeDeg = 90.01; }, "--lat"},
      {[](PlantSite& s) { s.longitudeDeg = -180.5; }, "--lon"},
      {[](PlantSite& s) { s.altitudeM = 9001; }, "--alt"},
      {[](PlantSite& s) { s.tiltDeg = -1; }, "--tilt"},
      {[](PlantSite& s) { s.azimuthDeg = std::nan(""); }, "--azimuth"},
      {[](PlantSite& s) { s.timeZone = QStringLiteral("CET+1"); }, "--timezone"},
      {[](PlantSite& s) { s.timeZone.clear(); }, "--timezone"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row keeps one row's bad value out of the next.
    PlantSite site = kMunich;
    c.change(site);
    const QString problem = PlantSiteProblem(site);
    if (*c.problem == 0)
      EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    else
      EXPECT_TRUE(problem.startsWith(QLatin1String(c.problem))) << c.problem << ": " << problem.toStdString();
  }
}

}  // namespace
