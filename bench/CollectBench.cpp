// The service's latency from the end of a block sequence (second 28) to the
// new state on a real mosquitto broker (Debian's, started here on
// 127.0.0.110): archiving handed over, alerts, payloads of 48 inverters,
// publishing, and the broker's delivery to a subscriber.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <thread>

#include "CollectService.h"
#include "LinkHealth.h"
#include "MqttTestSupport.h"
#include "PlantData.h"
#include "SimLogger.h"

namespace {
constexpr const char* kBrokerAddress = "127.0.0.110";

void SequenceToBroker(benchmark::State& state) {
  MosquittoBroker broker(kBrokerAddress);
  if (!broker.Start()) {
    state.SkipWithError(broker.error().toStdString().c_str());
    return;
  }
  QTemporaryDir dir;
  CollectSettings s;
  s.loggerHost = "127.0.0.111";  // never asked: the cycle's timers do not run here
  s.cycleTickMs = 3600 * 1000;
  s.plant = "bench";
  s.topic = "quorvan/bench";
  s.discoveryPrefix = "homeassistant";
  s.archive = dir.filePath("archive.sqlite");
  MqttSettings m;
  m.host = kBrokerAddress;
  m.port = std::uint16_t(broker.port());
  m.clientId = "quorvan-bench";
  m.willTopic = "quorvan/bench/status";
  s.mqtt = m;

  // A 48-inverter plant at noon, every block received.
  SimLogger logger(PlantConfig{48, 250.0, true, 11}, FaultSettings{});
  PlantData = logger.DataSet(MinuteNumber(LoggerTime{2024, 6, 21, 12, 0}));
  LinkHealth.Clear();
  for (int b = 1; b <= 31; ++b) LinkHealth.sequenceReceived.set(std::size_t(b));

  MqttProbe probe(kBrokerAddress, broker.port(), "quorvan/bench/state");
  CollectService service(s);
  service.Start();
  if (!probe.connected()) {
    state.SkipWithError("no subscriber");
    return;
  }
  QTest::qWait(500);  // connected and the first configs out
  service.SequenceEnded();  // the inverters' discovery configs go out once
  QTest::qWait(200);

  std::uint32_t power = 1000;
  for (auto _ : state) {
    PlantData.SetWord(3, 5, ++power);  // a new figure each sequence
    const std::string expected = StatePayload(PlantValuesOf(PlantData));
    const auto start = std::chrono::steady_clock::now();
    service.SequenceEnded();
    while (probe.Last("quorvan/bench/state") != expected) std::this_thread::sleep_for(std::chrono::microseconds(20));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    QCoreApplication::processEvents();  // the archive's signals
  }
  service.Shutdown();
}
BENCHMARK(SequenceToBroker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(5);
}  // namespace
