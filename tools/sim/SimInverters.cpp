#include "SimInverters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// The logger's 16-bit words hold an inverter's day energy up to 655 kWh.
constexpr double kLargestInverterKwp = 75.0;

// Scales `shares` to add up to 1 with none above `cap` (cap x size >= 1):
// shares held at the cap hand what they lose to the others.
void NormaliseShares(std::vector<double>& shares, double cap) {
  std::vector<bool> capped(shares.size(), false);
  for (std::size_t round = 0; round <= shares.size(); ++round) {
    double free = 0, left = 1.0;
    for (std::size_t i = 0; i < shares.size(); ++i) {
      if (capped[i]) left -= cap;
      else free += shares[i];
    }
    bool changed = false;
    for (std::size_t i = 0; i < shares.size(); ++i) {
      if (capped[i]) continue;
      shares[i] *= left / free;
      if (shares[i] > cap) capped[i] = changed = true;
    }
    if (!changed) break;
  }
  for (std::size_t i = 0; i < shares.size(); ++i)
    if (capped[i]) shares[i] = cap;
}
}  // namespace

std::uint16_t Round16(double value) {
  if (!(value > 0)) return 0;
  return value >= 65535.0 ? 65535 : std::uint16_t(std::lround(value));
}

SimInverters::SimInverters(const PlantConfig& config)
    : counters_(std::clamp(config.counters, 1, kMaxCounters)), ratedKwp_(config.ratedKwp) {
  const int n = counters_;
  const auto random = [&config](long long a, long long b) { return SimRandom(config.seed, a, b); };
  if (n >= 2 && random(0, 5) < 1.0 / 3.0) weakCounter_ = 2 + std::min(n - 2, int(random(0, 6) * (n - 1)));
  // Inverters of different sizes, up to about twice as large as others; about
  // half of them face south, the others east or west.
  std::vector<double> shares(std::size_t(n), 0.0);
  for (int k = 1; k <= n; ++k) shares[std::size_t(k - 1)] = 0.65 + 0.7 * random(k, 4);
  NormaliseShares(shares, std::max(1.0 / n, kLargestInverterKwp / ratedKwp_));
  for (int k = 1; k <= n; ++k) {
    Inverter& inverter = inverters_[std::size_t(k - 1)];
    inverter.share = shares[std::size_t(k - 1)];
    const double facing = random(k, 10);
    inverter.facing = facing < 0.5 ? Facing::South : facing < 0.75 ? Facing::East : Facing::West;
    if (k == weakCounter_) inverter.health = 0.8;
    if (std::find(config.inverterFaults.begin(), config.inverterFaults.end(), k) != config.inverterFaults.end())
      inverter.health = 0;
    facingShares_[std::size_t(inverter.facing)] += inverter.share * inverter.health;
  }
}

double SimInverters::PlantKw(const PlantMinute& weather) const {
  double kw = 0;
  for (int f = 0; f < kFacings; ++f) kw += ratedKwp_ * facingShares_[std::size_t(f)] * weather.yieldPerKwp[std::size_t(f)];
  return kw;
}

double SimInverters::InverterKw(int k, const PlantMinute& sample) const {
  const Inverter& inverter = inverters_[std::size_t(k - 1)];
  return ratedKwp_ * inverter.share * inverter.health * sample.yieldPerKwp[std::size_t(inverter.facing)];
}

std::uint16_t SimInverters::CounterPower(int k, const PlantMinute& sample) const {
  return Round16(10.0 * InverterKw(k, sample));
}

double SimInverters::InverterKwh(int k, const std::array<double, kFacings>& kwhPerKwp, bool healthy) const {
  const Inverter& inverter = inverters_[std::size_t(k - 1)];
  return ratedKwp_ * inverter.share * (healthy ? 1.0 : inverter.health) * kwhPerKwp[std::size_t(inverter.facing)];
}

int SimInverters::DeviatingCounter(const std::array<std::uint16_t, kMaxCounters>& energy,
                                   const std::array<double, kFacings>& kwhPerKwp) const {
  // The logger knows each counter's size and facing, so it compares yields,
  // once counter 1 has made half a kWh: counter k should make what counter 1
  // made times k's healthy energy over counter 1's.
  if (energy[0] < 50) return 0;
  const double first = InverterKwh(1, kwhPerKwp, true);
  for (int k = 2; k <= counters_; ++k) {
    const double expected = double(energy[0]) * InverterKwh(k, kwhPerKwp, true) / first;
    if (std::abs(double(energy[std::size_t(k - 1)]) - expected) * 10 > expected) return k;
  }
  return 0;
}
