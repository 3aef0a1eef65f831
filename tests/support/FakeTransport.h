#pragma once
// An in-memory logger link: records every datagram sent and answers from a
// queue of prepared replies (an empty queue is a silent logger).

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "LinkFrames.h"
#include "PlantData.h"
#include "UdpExchange.h"

class FakeTransport final : public DatagramTransport {
 public:
  struct Sent {
    std::string host;
    std::uint16_t port;
    std::vector<std::uint8_t> bytes;
  };

  void Send(const std::string& host, std::uint16_t port, const std::uint8_t* data, std::size_t size) override {
    sent.push_back({host, port, std::vector<std::uint8_t>(data, data + size)});
    if (failSend) throw LinkError("send failed");
  }
  int Receive(std::uint8_t* buffer, std::size_t capacity, int) override {
    if (failReceive) throw LinkError("receive failed");
    if (replies.empty()) return 0;
    std::vector<std::uint8_t> r = replies.front();
    replies.pop_front();
    const std::size_t n = std::min(r.size(), capacity);
    std::copy_n(r.begin(), n, buffer);
    return int(n);
  }

  std::vector<Sent> sent;
  std::deque<std::vector<std::uint8_t>> replies;
  bool failSend = false;
  bool failReceive = false;
};

// A well-formed reply datagram: a data block of 100 words (205 bytes) or, for
// block 1, four payload bytes (9 bytes).
inline std::vector<std::uint8_t> MakeReply(int block, const std::vector<std::uint16_t>& words) {
  std::vector<std::uint8_t> r{0xFF, 0xF8, 0, std::uint8_t(block)};
  if (block == 1) {
    for (int i = 0; i < 4; ++i) r.push_back(std::uint8_t(i < int(words.size()) ? words[std::size_t(i)] : 0));
  } else {
    for (int w = 0; w < kWordsPerBlock; ++w) {
      const std::uint16_t v = w < int(words.size()) ? words[std::size_t(w)] : 0;
      r.push_back(std::uint8_t(v >> 8));
      r.push_back(std::uint8_t(v));
    }
  }
  r[2] = std::uint8_t(r.size() + 1);
  r.push_back(Sum8(r.data(), r.size()));
  return r;
}

// A data reply whose word w is `value` and all others `fill`.
inline std::vector<std::uint8_t> ReplyWithWord(int block, int w, std::uint16_t value, std::uint16_t fill = 0) {
  std::vector<std::uint16_t> words(kWordsPerBlock, fill);
  words[std::size_t(w)] = value;
  return MakeReply(block, words);
}

// Installs a fake transport for the lifetime of the object.
class FakeLink {
 public:
  FakeLink() { SetTransport(&fake); }
  ~FakeLink() { SetTransport(nullptr); }
  FakeLink(const FakeLink&) = delete;
  FakeLink& operator=(const FakeLink&) = delete;
  FakeTransport fake;
};
