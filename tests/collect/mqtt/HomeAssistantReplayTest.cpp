// What Home Assistant makes of the published states, through a model of its
// long-term statistics: a total_increasing value below 90 % of the previous
// one starts a new meter cycle (its value is the energy since the reset); a
// total adds every difference, up or down. Over a simulated plant's day and
// night (midnight and a month's end, a logger silent for an hour, a sequence
// that missed blocks, a service restart) the summed energy must equal the
// plant's, with no negative step.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

#include "Payloads.h"
#include "PlantValues.h"
#include "SimClock.h"
#include "SimLogger.h"

namespace {
struct Statistic {
  bool increasing;  // total_increasing, else total
  std::optional<double> last;
  double sum = 0;
  double lowestStep = 0;
  void Add(double value) {
    if (last) {
      const bool reset = increasing && value < 0.9 * *last;
      const double step = reset ? value : value - *last;
      sum += step;
      lowestStep = std::min(lowestStep, step);
    }
    last = value;
  }
};

enum class Step { Whole, Silent, MissedBlocks, Restart };

TEST(HomeAssistantReplayTest, SummedEnergyEqualsThePlantsWithNoNegativeStep) {
  SimLogger logger(PlantConfig{4, 10.0, true, 11}, FaultSettings{});
  const long long start = MinuteNumber({2024, 1, 31, 9, 0});
  const long long end = MinuteNumber({2024, 2, 1, 15, 0});
  const auto stepAt = [&](long long m) {
    const LoggerTime t = TimeOfMinute(m);
    if (t.day == 1 && t.hour == 11) return Step::Silent;                  // an hour without the logger
    if (t.day == 1 && t.hour == 13 && t.minute < 3) return Step::Restart;  // the service restarts
    if (t.hour == 0 && t.minute < 2) return Step::MissedBlocks;            // around midnight
    if (t.day == 31 && t.hour == 12 && t.minute % 7 == 0) return Step::MissedBlocks;
    return Step::Whole;
  };

  Statistic today{true}, month{true}, year{true}, total{false};
  std::vector<Statistic> inverterYear(4, Statistic{true});
  PlantDataImage previous = logger.DataSet(start - 1);
  int published = 0, held = 0;
  for (long long m = start; m <= end; ++m) {
    const PlantDataImage current = logger.DataSet(m);
    const Step step = stepAt(m);
    std::bitset<32> received;
    PlantDataImage image = current;
    if (step == Step::Whole) {
      for (int b = 2; b <= 31; ++b) received.set(std::size_t(b));
    } else if (step == Step::MissedBlocks) {
      // Blocks 5.. kept from the minute before: an image mixing two minutes.
      for (int b = 2; b <= 31; ++b) received.set(std::size_t(b), b < 5);
      for (int b = 5; b <= 21; ++b)
        for (int w = 0; w < kWordsPerBlock; ++w) image.SetWord(b, w, previous.Word(b, w));
    }
    previous = current;
    if (step != Step::Whole && step != Step::MissedBlocks) continue;  // nothing published
    if (!ReceivedEveryValueBlock(received)) {
      ++held;
      continue;
    }
    ++published;
    // What Home Assistant reads: the payload's rounded figures.
    const QJsonObject state =
        QJsonDocument::fromJson(QByteArray::fromStdString(StatePayload(PlantValuesOf(image)))).object();
    today.Add(state["today_kwh"].toDouble());
    month.Add(state["month_kwh"].toDouble());
    year.Add(state["year_kwh"].toDouble());
    total.Add(state["total_kwh"].toDouble());
    for (const InverterValues& v : AllInverterValuesOf(image))
      inverterYear[std::size_t(v.inverter - 1)].Add(
          QJsonDocument::fromJson(QByteArray::fromStdString(InverterStatePayload(v))).object()["year_kwh"].toDouble());
  }
  EXPECT_GT(held, 0);
  ASSERT_GT(published, 1000);

  // The plant's energy over the replay: its lifetime total's growth.
  const double plant = PlantValuesOf(logger.DataSet(end)).totalKwh - PlantValuesOf(logger.DataSet(start)).totalKwh;
  ASSERT_GT(plant, 1.0);
  for (const auto& [name, s] : {std::pair{"today_kwh", today}, {"month_kwh", month}, {"year_kwh", year},
                                {"total_kwh", total}}) {
    SCOPED_TRACE(name);
    EXPECT_NEAR(s.sum, plant, 0.02 * 4);
    EXPECT_GE(s.lowestStep, 0.0);
  }
  double inverters = 0;
  for (const Statistic& s : inverterYear) {
    EXPECT_GE(s.lowestStep, 0.0);
    inverters += s.sum;
  }
  EXPECT_NEAR(inverters, plant, 0.05 * 4);
}
}  // namespace
