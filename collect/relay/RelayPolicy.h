#pragma once
// What the relay answers a viewer, as pure rules: the logger's protocol,
// read-only, from the image copied at second 28 of the newest sequence.
// - block 1: once per sequence to each viewer (a new viewer gets one at once);
// - block 2..31: only if that sequence received it, with its words as received;
// - nothing before the first sequence, while the logger problem is on, more
//   than 120 s after the newest sequence, to a malformed datagram or a block
//   outside 1..31;
// - only to allowed viewers (loopback, the relay's own subnets, --relay-allow),
//   at most 200 answers a second per address (all its ports together), at
//   most 64 viewers remembered (the one silent longest is forgotten first).
// A datagram refused (not allowed, malformed, over the limit) is counted as
// dropped and never answered.

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "PlantData.h"

using Subnet = QPair<QHostAddress, int>;

struct RelayViewer {
  QHostAddress address;
  std::uint16_t port = 0;
};

class RelayPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxViewers = 64;
  static constexpr int kAnswersPerSecond = 200;
  static constexpr std::chrono::seconds kStale{120};
  static constexpr std::chrono::minutes kViewerSeen{5};

  // Besides loopback, which is always allowed.
  explicit RelayPolicy(QList<Subnet> allowed = {}) : allowed_(std::move(allowed)) {}

  // A sequence reached second 28: its image and the blocks it received.
  void NewSequence(const PlantDataImage& image, std::bitset<32> received, Clock::time_point at);
  void SetLoggerProblem(bool on) { loggerProblem_ = on; }

  // The reply to one datagram from a viewer; empty: no answer.
  std::vector<std::uint8_t> Answer(const RelayViewer& from, const std::uint8_t* data, std::size_t size,
                                   Clock::time_point now);
  // Viewers heard from within the last 5 minutes.
  int ViewersSeen(Clock::time_point now) const;
  bool Allowed(const QHostAddress& address) const;
  // Datagrams refused since the start: from an address not allowed,
  // malformed, or over an address's limit.
  long Dropped() const { return dropped_; }

 private:
  struct Viewer {
    RelayViewer who;
    Clock::time_point lastHeard;
    std::uint64_t syncedSequence = 0;  // the sequence of its newest block-1 answer
  };
  // The answers of one address in the current second; as many as viewers are
  // kept, the one with the oldest window forgotten first.
  struct AddressWindow {
    QHostAddress address;
    Clock::time_point start;
    int answers = 0;
  };
  Viewer& Find(const RelayViewer& from, Clock::time_point now);
  AddressWindow& WindowOf(const QHostAddress& address, Clock::time_point now);

  QList<Subnet> allowed_;
  std::optional<PlantDataImage> image_;
  std::bitset<32> received_;
  Clock::time_point sequenceAt_;
  std::uint64_t sequence_ = 0;
  bool loggerProblem_ = false;
  std::vector<Viewer> viewers_;
  std::vector<AddressWindow> windows_;
  long dropped_ = 0;
};
