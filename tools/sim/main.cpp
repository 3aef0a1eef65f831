// quorvan-sim: a data logger simulator on UDP for the monitor and its tests.

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "RuntimeFolder.h"
#include "ArchiveStore.h"
#include "DriverMessages.h"
#include "SimArchiveFill.h"
#include "SimOptions.h"
#include "SimServer.h"
#include "Snapshot.h"

namespace {
// volatile std::sig_atomic_t is the kind of object a signal handler may portably write; the
// handler only sets it, and the stop condition passed to Run reads it.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the server's wait ends at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  EnsureRuntimeFolder();
  const ParsedOptions<SimOptions> parsed = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.outcome != ParseOutcome::Run)
    return PrintCommandLineEnd(EndOfCommandLine("quorvan-sim", parsed, QString::fromUtf8(kSimUsage)));
  const SimOptions& options = parsed.options;

  // Fill mode ends the program without opening a socket. fillFrom and fillTo are dereferenced
  // unchecked, so the options must hold both whenever fillArchive is set.
  if (!options.fillArchive.empty()) {
    QuietArchiveDriverMessages();
    QCoreApplication app(argc, argv);  // the archive's database drivers are plugins
    QString error;
    const auto store = ArchiveStore::Open(QString::fromStdString(options.fillArchive), false, &error);
    if (!store || !FillArchive(*store, QString::fromStdString(options.plantName), SimPlantConfig(options),
                               *options.fillFrom, *options.fillTo, &error)) {
      std::fprintf(stderr, "quorvan-sim: %s\n", error.toStdString().c_str());
      return 1;
    }
    if (options.listClear) {
      // Cloudless depends only on the configuration and the day number, so a fresh SimWeather can
      // answer it. Both end days are included; without a sky model no day counts as cloudless and
      // nothing is printed.
      const SimWeather weather(SimPlantConfig(options));
      const long long last = DayNumber(options.fillTo->year, options.fillTo->month, options.fillTo->day);
      for (long long d = DayNumber(options.fillFrom->year, options.fillFrom->month, options.fillFrom->day); d <= last; ++d)
        if (weather.Cloudless(d)) std::printf("%s\n", FormatLoggerTime(TimeOfMinute(d * kMinutesPerDay)).substr(0, 10).c_str());
    }
    return 0;
  }

  std::vector<std::uint8_t> snapshot;
  if (!options.snapshot.empty()) {
    std::ifstream file(options.snapshot, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "quorvan-sim: cannot read %s\n", options.snapshot.c_str());
      return 1;
    }
    snapshot.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // A longer file is cut to kSnapshotSize; a shorter one is passed on at its own length.
    if (snapshot.size() > kSnapshotSize) snapshot.resize(kSnapshotSize);
  }

  try {
    // The constructor binds the socket, so a port already in use ends in the catch below with exit
    // code 1.
    SimServer server(SimLogger(SimPlantConfig(options), options.faults, std::move(snapshot)),
                     SimClock(options.clock, options.speed), options.host, options.port);
    if (options.verbose) {
      // Must be set before Run, which calls it while serving. The flush makes each line appear at
      // once even when stdout is a pipe.
      server.OnRequest = [](const SimPeer& from, const SimAnswer& answer) {
        std::printf("%s:%u %s\n", from.address.c_str(), unsigned(from.port), DescribeAnswer(answer).c_str());
        std::fflush(stdout);
      };
    }
    // Installed before the start line is printed, so a process that waits for that line can
    // already send SIGTERM and get an orderly stop.
    InstallSignalHandlers();
    std::printf("%s\n", DescribeSimOptions(options).c_str());
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    // Without a duration the deadline is the clock's largest value, so the stop condition needs no
    // separate case.
    const auto deadline = options.durationS
                              ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(*options.durationS))
                              : Clock::time_point::max();
    // Run asks this at least every 100 ms, so serving may outlast the deadline by about that much.
    server.Run([deadline] { return g_stop != 0 || Clock::now() >= deadline; });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvan-sim: %s\n", e.what());
    return 1;
  }
  std::printf("quorvan-sim: stopped\n");
  return 0;
}
