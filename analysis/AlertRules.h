#pragma once
// The plant's problem flags, as pure rules over plain inputs (the service and
// the window run the same ones):
// - the logger: a problem once 180 s have passed since its last block-1
//   answer (or since start when none came), checked on every one-second tick
//   against a monotonic clock; no longer at the next answer;
// - inverter k: a problem after 3 producing sequences in a row in which it
//   makes less than 25 % of the median of the configured inverters' power; no
//   longer at the first producing sequence with at least 50 % of it.

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "PlantData.h"
#include "PlantLayout.h"

inline constexpr int kAlertInverters = PlantLayout::kCounters;

class LoggerAlert {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kSilence{180'000};

  explicit LoggerAlert(Clock::time_point start, std::chrono::milliseconds silence = kSilence)
      : since_(start), silence_(silence) {}
  // A block-1 answer came at `at`. True when the flag changed (it cleared).
  bool Answer(Clock::time_point at);
  // The one-second check. True when the flag changed (it was raised).
  bool Tick(Clock::time_point now);
  bool Problem() const { return problem_; }
  // Starts raised, as reported before a restart: cleared by the next answer.
  void Raise() { problem_ = true; }

 private:
  Clock::time_point since_;
  std::chrono::milliseconds silence_;
  bool problem_ = false;
};

// What one block sequence tells the inverter rule.
struct SequenceFigures {
  bool counts = false;              // blocks 3, 4 and 5 arrived in this sequence
  std::int64_t plantPower = 0;      // 0.1 kW, the 48 counters' sum
  std::uint32_t ratedPower = 0;     // block 5 word 38, 0.1 kWp
  int inverters = 0;                // configured, at most 48
  std::array<std::uint32_t, kAlertInverters> power{};  // 0.1 kW, inverter k at k - 1
};
SequenceFigures SequenceFiguresOf(const PlantDataImage& image, bool blocks345);

// Median of the values; for an even count the mean of the two middle ones. 0 for none.
double Median(std::vector<double> values);

struct AlertChange {
  int inverter = 0;  // 1..48
  bool problem = false;
};

class InverterAlerts {
 public:
  static constexpr int kMinInverters = 3;
  static constexpr int kLowRun = 3;

  // Applies one sequence; returns the flags that changed, in inverter order.
  std::vector<AlertChange> Update(const SequenceFigures& s);
  bool Problem(int k) const { return k >= 1 && k <= kAlertInverters && problem_.test(std::size_t(k - 1)); }
  // Starts raised, as reported before a restart: the rule's own clearing applies.
  void Raise(int k) {
    if (k >= 1 && k <= kAlertInverters) problem_.set(std::size_t(k - 1));
  }

 private:
  std::vector<AlertChange> ClearFrom(int first);
  std::bitset<kAlertInverters> problem_;
  std::array<int, kAlertInverters> lowRun_{};
};
