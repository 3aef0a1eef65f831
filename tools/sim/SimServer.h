#pragma once
// The simulated logger on a UDP socket: receives requests on HOST:PORT and
// sends each answer of the SimLogger back to its sender, after the configured
// delay. Runs on its own thread (tests) or on the caller's (quorvan-sim).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimClock.h"
#include "SimLogger.h"

struct SimPeer {
  std::string address;
  std::uint16_t port = 0;
};

class SimServer {
 public:
  // Binds the socket at once; throws std::runtime_error when that fails.
  SimServer(SimLogger logger, SimClock clock, const std::string& host, std::uint16_t port);
  ~SimServer();
  SimServer(const SimServer&) = delete;
  SimServer& operator=(const SimServer&) = delete;

  // Serves on a thread of its own until Stop(); Stop() returns once it ended.
  void Start();
  void Stop();
  // Serves on the calling thread until `stop` says so (asked at least every
  // 100 ms, and after a signal interrupts the wait).
  void Run(const std::function<bool()>& stop);

  // Called on the serving thread for every datagram received, before its
  // answer goes out. Set before serving starts.
  std::function<void(const SimPeer& from, const SimAnswer& answer)> OnRequest;

  void SetFaults(const FaultSettings& faults);
  // A copy of the data set of the logger's current minute.
  PlantDataImage DataSet();
  // Datagrams received so far.
  int Requests() const { return requests_.load(); }

 private:
  // A reply waiting for its delay; the sender's socket address kept as bytes.
  struct Pending {
    std::chrono::steady_clock::time_point due;
    std::vector<std::uint8_t> datagram;
    std::array<std::uint8_t, 128> peer{};
    unsigned peerLength = 0;
  };
  void Receive();
  void SendDue();

  SimLogger logger_;
  SimClock clock_;
  std::mutex mutex_;  // guards logger_
  int fd_ = -1;
  std::atomic<int> requests_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<Pending> pending_;  // serving thread only
};
