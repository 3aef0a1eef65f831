#pragma once
// Whether the relay's socket has stopped reading: nothing handled for 30 s
// while datagrams wait in the kernel, or the socket no longer bound. Then the
// relay reopens it rather than stay deaf until a restart.

#include <chrono>

class RelayWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kStall{30};

  // A datagram was read (or the socket opened): the clock starts again.
  void Handled(Clock::time_point now) { lastHandled_ = now; }
  bool Stalled(Clock::time_point now, bool waiting, bool bound) const {
    return !bound || (waiting && now - lastHandled_ >= kStall);
  }

 private:
  Clock::time_point lastHandled_{};
};
