/*
 * Decides the reply to one datagram by a chain of checks in Answer, where the first that fails
 * ends with an empty reply: address and format, a usable image, the address's limit, then the
 * block's own rule. NewSequence supplies the image and raises the sequence number, which makes
 * block 1 due again for each viewer. Time comes in as an argument, so nothing here reads a clock.
 */
#include "RelayPolicy.h"

#include <algorithm>

#include "LoggerFrames.h"

void RelayPolicy::NewSequence(const PlantDataImage& image, std::bitset<32> received, Clock::time_point at) {
  image_ = image;
  received_ = received;
  sequenceAt_ = at;
  // The first sequence is 1, so the 0 of a new viewer means that it has had no block 1 yet.
  ++sequence_;
}

bool RelayPolicy::Allowed(const QHostAddress& address) const {
  if (address.isLoopback()) return true;
  // An IPv4 viewer on an IPv6 socket arrives as ::ffff:a.b.c.d.
  bool mapped = false;
  const QHostAddress v4(address.toIPv4Address(&mapped));
  for (const Subnet& net : allowed_) {
    if (address.isInSubnet(net)) return true;
    if (mapped && v4.isInSubnet(net)) return true;
  }
  return false;
}

// Two ports of one address are two viewers. The reference holds only until the next call, which
// may erase or move entries.
RelayPolicy::Viewer& RelayPolicy::Find(const RelayViewer& from, Clock::time_point now) {
  for (Viewer& v : viewers_)
    if (v.who.port == from.port && v.who.address.isEqual(from.address)) return v;
  if (int(viewers_.size()) >= kMaxViewers) {
    const auto oldest = std::min_element(viewers_.begin(), viewers_.end(),
                                         [](const Viewer& a, const Viewer& b) { return a.lastHeard < b.lastHeard; });
    viewers_.erase(oldest);
  }
  viewers_.push_back(Viewer{from, now, 0});
  return viewers_.back();
}

RelayPolicy::AddressWindow& RelayPolicy::WindowOf(const QHostAddress& address, Clock::time_point now) {
  for (AddressWindow& w : windows_)
    if (w.address.isEqual(address)) return w;
  if (int(windows_.size()) >= kMaxViewers) {
    const auto oldest = std::min_element(windows_.begin(), windows_.end(),
                                         [](const AddressWindow& a, const AddressWindow& b) { return a.start < b.start; });
    windows_.erase(oldest);
  }
  windows_.push_back(AddressWindow{address, now, 0});
  return windows_.back();
}

std::vector<std::uint8_t> RelayPolicy::Answer(const RelayViewer& from, const std::uint8_t* data, std::size_t size,
                                              Clock::time_point now) {
  const std::optional<int> block = Allowed(from.address) ? ParseRequest(data, size) : std::nullopt;
  if (!block) {
    ++dropped_;
    return {};
  }
  Viewer& viewer = Find(from, now);
  viewer.lastHeard = now;
  if (!image_ || loggerProblem_ || now - sequenceAt_ > kStale) return {};
  AddressWindow& window = WindowOf(from.address, now);
  // The second runs from a request, not from the clock: a window begun at 5.3 s restarts with the
  // first request at 6.3 s or later.
  if (now - window.start >= std::chrono::seconds(1)) {
    window.start = now;
    window.answers = 0;
  }
  if (window.answers >= kAnswersPerSecond) {
    ++dropped_;
    return {};
  }
  // Reached only after the limit check, so a viewer refused there can still get this sequence's
  // block 1 by asking again.
  if (*block == 1) {
    if (viewer.syncedSequence == sequence_) return {};  // as a logger: once per data set
    viewer.syncedSequence = sequence_;
  } else if (!received_.test(std::size_t(*block))) {
    return {};  // the viewer keeps what it had, as after a lost reply
  }
  ++window.answers;
  return BuildReply(*image_, *block);
}

int RelayPolicy::ViewersSeen(Clock::time_point now) const {
  return int(std::count_if(viewers_.begin(), viewers_.end(),
                           [now](const Viewer& v) { return now - v.lastHeard <= kViewerSeen; }));
}
