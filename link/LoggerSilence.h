#pragma once
// Why the logger is silent. A logger that stops answering block 1 may be
// gone, may have another program taking every data set first, or may have a
// clock that stands (no new data set is ever prepared). After 60 s without a
// block-1 answer the poller asks block 2 once a minute as a probe; whether the
// probes are answered and whether the logger's clock (block 2 words 16 and
// 17) moves between them tells the cases apart; answers that come only now
// and then while the clock moves on are another program's polling too. Pure: the caller brings the
// times and the probe replies.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

enum class LoggerSilence { Answering, NoSync, Stuck, Silent };

// The key of the health payload: "answering", "no_sync", "stuck", "silent".
const char* LoggerSilenceKey(LoggerSilence kind);
// The German text for the owner (stderr, web page, messages); empty for Answering.
const char* LoggerSilenceText(LoggerSilence kind);

class LoggerSilenceWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kProbeAfter{60};   // without a block-1 answer
  static constexpr std::chrono::seconds kProbeEvery{60};
  static constexpr std::chrono::seconds kSilence{180};

  explicit LoggerSilenceWatch(Clock::time_point start, std::chrono::milliseconds silence = kSilence,
                              std::chrono::milliseconds probeAfter = kProbeAfter,
                              std::chrono::milliseconds probeEvery = kProbeEvery)
      : start_(start), lastSync_(start), silence_(silence), probeAfter_(probeAfter), probeEvery_(probeEvery) {}

  // A block-1 answer came.
  void SyncAnswered(Clock::time_point at);
  // The logger's clock as a block 2 stored in a sequence showed it; the
  // first probe compares with it.
  void ClockSeen(std::uint16_t hour, std::uint16_t minute);
  // Whether a probe is to be sent now, and that one was.
  bool ProbeDue(Clock::time_point now) const;
  void ProbeSent(Clock::time_point at);
  // A probe was answered with a good block 2 showing this clock.
  void ProbeAnswered(Clock::time_point at, std::uint16_t hour, std::uint16_t minute);

  LoggerSilence Kind(Clock::time_point now) const;
  // Block 1 is answered now and then, but the logger's clock moves on between
  // the answers: another program takes most data sets. True when fewer than
  // two answers came in the last silence span, that whole span was watched,
  // and a probe within it showed the clock moving.
  bool Starved(Clock::time_point now) const;

 private:
  struct LoggerClock {
    std::uint16_t hour = 0, minute = 0;
    bool operator==(const LoggerClock&) const = default;
  };
  Clock::time_point start_;
  Clock::time_point lastSync_;
  std::deque<Clock::time_point> syncs_;  // the block-1 answers within the last silence span
  std::chrono::milliseconds silence_, probeAfter_, probeEvery_;
  std::optional<Clock::time_point> lastProbe_;
  std::optional<Clock::time_point> lastProbeAnswer_;
  std::optional<LoggerClock> clock_;   // the newest clock seen
  bool clockMoved_ = false;            // between the two newest answered probes
};
