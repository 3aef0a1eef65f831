// The delay of an event queued on the window's thread while the logger is
// silent: the minute cycle keeps asking for block 1 (every request waits its
// 1.2 s time-out as an event), and a posted event (a repaint, a menu action)
// is measured from posting to running.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "AcquisitionSchedule.h"
#include "AcquisitionState.h"
#include "SimServer.h"
#include "UdpExchange.h"

namespace {
constexpr const char* kSilentLogger = "127.0.0.166";

void QueuedEventWhileTheLoggerIsSilent(benchmark::State& state) {
  SimServer sim(SimLogger(PlantConfig{12, 10.0, true, 1}, FaultSettings{.silent = true}),
                SimClock(LoggerTime{2024, 6, 21, 12, 0}, 0.0), kSilentLogger, kLoggerPort);
  sim.Start();
  LoggerAddress = kSilentLogger;
  CycleSecond = kWaitingForSync;
  QTimer timer2;
  QObject::connect(&timer2, &QTimer::timeout, [] { Timer2Timer(); });
  timer2.start(1000);
  Timer2Timer();

  double worstMs = 0;
  long pendingAtRun = 0, runs = 0;
  for (auto _ : state) {
    QElapsedTimer posted;
    bool ran = false;
    posted.start();
    QTimer::singleShot(0, [&] {
      const double ms = double(posted.nsecsElapsed()) / 1e6;
      state.SetIterationTime(ms / 1000);
      worstMs = std::max(worstMs, ms);
      pendingAtRun += ExchangePending() ? 1 : 0;
      ran = true;
    });
    while (!ran) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ++runs;
    // Spread the events over the exchanges' waits.
    QElapsedTimer gap;
    gap.start();
    while (gap.elapsed() < 20) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  timer2.stop();
  DropPendingExchange();
  sim.Stop();
  state.counters["worst_ms"] = worstMs;
  state.counters["share_during_exchange"] = runs ? double(pendingAtRun) / double(runs) : 0;
}
BENCHMARK(QueuedEventWhileTheLoggerIsSilent)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);
}  // namespace
