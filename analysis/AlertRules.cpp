/*
 * Raises and clears the logger flag by elapsed time and the inverter flags by comparing each
 * inverter with the median of its plant. SequenceFiguresOf reduces a plant image to plain numbers,
 * and InverterAlerts::Update works on those plus the state it keeps between sequences: the flags
 * and each inverter's run of low sequences.
 */
#include "AlertRules.h"

#include <algorithm>

#include "PlantFigures.h"

bool LoggerAlert::Answer(Clock::time_point at) {
  since_ = at;
  const bool changed = problem_;
  problem_ = false;
  return changed;
}

bool LoggerAlert::Tick(Clock::time_point now) {
  // A flag already raised returns false, so one silence is reported once.
  if (problem_ || now - since_ < silence_) return false;
  problem_ = true;
  return true;
}

SequenceFigures SequenceFiguresOf(const PlantDataImage& image, bool blocks345) {
  SequenceFigures s;
  s.counts = blocks345;
  s.plantPower = PlantPower(image);
  s.ratedPower = WordOf(image, PlantLayout::kRatedPower);
  s.inverters = ConfiguredCounters(image);
  for (int k = 1; k <= kAlertInverters; ++k) s.power[std::size_t(k - 1)] = CounterPower(image, k);
  return s;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const std::size_t mid = values.size() / 2;
  // Leaves the upper middle value at mid with nothing larger before it, so the lower middle is the
  // maximum of the front part. For {4, 1, 3, 2} these are 3 and 2, giving 2.5.
  std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(mid), values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(mid));
  return (lower + upper) / 2;
}

std::vector<AlertChange> InverterAlerts::ClearFrom(int first) {
  std::vector<AlertChange> changes;
  for (int k = std::max(first, 1); k <= kAlertInverters; ++k) {
    const std::size_t i = std::size_t(k - 1);
    lowRun_[i] = 0;
    if (problem_.test(i)) {
      problem_.reset(i);
      changes.push_back({k, false});
    }
  }
  return changes;
}

std::vector<AlertChange> InverterAlerts::Update(const SequenceFigures& s) {
  if (!s.counts) return {};
  // No rated power or too few inverters to compare: no inverter alerts.
  if (s.ratedPower == 0 || s.inverters < kMinInverters) return ClearFrom(1);
  // Inverters beyond the configured count lose flag and run: with 10 configured, 11 to 48 are
  // cleared.
  std::vector<AlertChange> changes = ClearFrom(s.inverters + 1);

  // Producing: at least 5 % of the rated power (both in 0.1 k units).
  const bool producing = s.plantPower * 20 >= std::int64_t(s.ratedPower);
  if (!producing) {
    // A dark sequence ends every run; the flags stay until the inverter produces again.
    std::fill(lowRun_.begin(), lowRun_.end(), 0);
    return changes;
  }
  const std::vector<double> powers(s.power.begin(), s.power.begin() + s.inverters);
  const double median = Median(powers);
  std::vector<AlertChange> inverterChanges;
  for (int k = 1; k <= s.inverters; ++k) {
    const std::size_t i = std::size_t(k - 1);
    const double p = s.power[i];
    if (p < 0.25 * median) {
      if (++lowRun_[i] >= kLowRun && !problem_.test(i)) {
        problem_.set(i);
        inverterChanges.push_back({k, true});
      }
      continue;
    }
    lowRun_[i] = 0;
    // With a median of 100, a power of 24 extends the run, 25 to 49 ends it but leaves a raised
    // flag, and 50 clears the flag.
    if (p >= 0.5 * median && problem_.test(i)) {
      problem_.reset(i);
      inverterChanges.push_back({k, false});
    }
  }
  // These changes concern inverters up to the configured count and ClearFrom's those above it, so
  // putting them in front keeps inverter order.
  changes.insert(changes.begin(), inverterChanges.begin(), inverterChanges.end());
  return changes;
}
