// The service tells the logger's silences apart against the simulator, on a
// compressed clock (a cycle tick of 50 ms, 4 s of silence for the problem,
// a block-2 probe every second): answering, another poller taking block 1,
// a logger whose clock stands, a logger that says nothing.
#include <gtest/gtest.h>

#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "CollectService.h"
#include "LinkFrames.h"
#include "LinkHealth.h"
#include "LoopbackAddresses.h"
#include "PlantData.h"
#include "PlantFigures.h"
#include "SimServer.h"
#include "TestSupport.h"
#include "UdpExchange.h"

namespace {
constexpr const char* kSim = Loopback("LoggerSilenceEndToEndTest", "simulator");
constexpr const char* kRival = Loopback("LoggerSilenceEndToEndTest", "rival poller");
const LoggerTime kNoon{2024, 6, 21, 12, 0};

// Another program asking the logger for block 1 every millisecond.
class RivalPoller {
 public:
  RivalPoller() : thread_([this] { Run(); }) {}
  ~RivalPoller() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{}, to{};
    local.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, kRival, &local.sin_addr);
    ::inet_pton(AF_INET, kSim, &to.sin_addr);
    to.sin_port = htons(kLoggerPort);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    const auto request = MakeRequest(1);
    std::array<std::uint8_t, 300> reply{};
    while (!stop_) {
      ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      while (::recv(fd, reply.data(), reply.size(), MSG_DONTWAIT) > 0) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct SilenceCase {
  const char* name;
  double speed;   // logger seconds per real second; 0: its clock stands
  bool silent;
  bool rival;
  const char* kind;
  bool problem;
};

const SilenceCase kCases[] = {
    {"answering", 120, false, false, "answering", false},
    {"no_sync", 120, false, true, "no_sync", true},
    {"stuck", 0, false, false, "stuck", true},
    {"silent", 120, true, false, "silent", true},
};

class LoggerSilences : public PlantTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(LoggerSilences, HealthSaysWhich) {
  const SilenceCase& c = GetParam();
  LinkHealth.Clear();
  SimServer sim(SimLogger(PlantConfig{3, 10.0, true, 7}, FaultSettings{.silent = c.silent}), SimClock(kNoon, c.speed),
                kSim, kLoggerPort);
  sim.Start();
  std::unique_ptr<RivalPoller> rival;
  if (c.rival) rival = std::make_unique<RivalPoller>();

  CollectSettings s;
  s.loggerHost = kSim;
  s.loggerPort = kLoggerPort;
  s.cycleTickMs = 50;
  s.blockTickMs = 30;
  s.loggerSilence = std::chrono::seconds(4);
  s.probeAfter = std::chrono::seconds(1);
  s.probeEvery = std::chrono::seconds(1);
  testing::internal::CaptureStderr();
  CollectService service(s);
  service.Start();
  // A silence shows once its 4 s have passed. An answering logger's clock, as
  // the service read it, moving 14 minutes on (7 s at 120 per second) proves
  // that span passed without one.
  const std::string said = std::string(R"("logger":")") + c.kind + "\"";
  (void)QTest::qWaitFor(
      [&] {
        if (!c.problem) return LoggerHour(PlantData) * 60 + LoggerMinute(PlantData) >= 12 * 60 + 14;
        return service.State().loggerProblem && HealthPayload(service.HealthNow()).find(said) != std::string::npos;
      },
      30000);
  const std::string health = HealthPayload(service.HealthNow());
  const bool problem = service.State().loggerProblem;
  service.Shutdown();
  DropPendingExchange();
  rival.reset();
  sim.Stop();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_NE(health.find(std::string(R"("logger":")") + c.kind + "\""), std::string::npos) << health;
  EXPECT_EQ(problem, c.problem);
  if (c.problem) {
    const LoggerSilence kind = c.speed == 0 ? LoggerSilence::Stuck : c.silent ? LoggerSilence::Silent : LoggerSilence::NoSync;
    EXPECT_NE(err.find(LoggerSilenceText(kind)), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Service, LoggerSilences, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
