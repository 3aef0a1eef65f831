// quorvan-collect: the plant's minute cycle without a window, for a small
// always-on machine. Archives every block sequence, publishes the figures
// over MQTT with Home Assistant discovery and raises problem flags.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ArchiveStore.h"
#include "CollectOptions.h"
#include "ChartPage.h"
#include "CollectService.h"
#include "Relay.h"
#include "TerminationSignals.h"
#include "WebView.h"

namespace {
constexpr int kOfflineWaitMs = 2000;

int Usage(const QString& text) {
  std::fprintf(stderr, "quorvan-collect: %s\nTry 'quorvan-collect --help'.\n", text.toUtf8().constData());
  return 2;
}

// The web view draws the pages: text needs a GUI application, on the
// offscreen platform (no display). Without it a core application suffices.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
  const bool draws = std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strncmp(a, "--http", 6) == 0; });
  if (!draws) return std::make_unique<QCoreApplication>(argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return std::make_unique<QGuiApplication>(argc, argv);
}
}  // namespace

int main(int argc, char** argv) {
  const std::unique_ptr<QCoreApplication> app = MakeApplication(argc, argv);
  QCoreApplication::setApplicationName("quorvan-collect");
  QCoreApplication::setApplicationVersion(QUORVAN_VERSION);

  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  const ParsedCollectOptions parsed = ParseCollectOptions(args);
  switch (parsed.outcome) {
    case ParseOutcome::Error: return Usage(parsed.text);
    case ParseOutcome::Help: std::printf("%s", parsed.text.toUtf8().constData()); return 0;
    case ParseOutcome::Version: std::printf("quorvan-collect %s\n", QUORVAN_VERSION); return 0;
    case ParseOutcome::Run: break;
  }
  const CollectOptions& o = parsed.options;
  ProgramFolder = QCoreApplication::applicationDirPath().toStdString() + "/";  // the pages' background bitmaps

  CollectSettings s;
  QString error;
  const HostAndPort logger = o.logger ? *o.logger : DefaultLoggerAddress(&error);
  if (!error.isEmpty()) return Usage(error);
  s.loggerHost = logger.host;
  s.loggerPort = logger.port;
  if (!o.noArchive) s.archive = o.archive.value_or(kDefaultArchiveFile);
  s.plant = o.plant;
  s.topic = o.topic.toStdString();
  if (!o.noDiscovery) s.discoveryPrefix = o.discoveryPrefix.toStdString();
  s.version = QUORVAN_VERSION;
  s.verbose = o.verbose;
  if (o.mqtt) {
    MqttSettings m;
    m.host = o.mqtt->host;
    m.port = o.mqtt->port;
    m.clientId = "quorvan-" + o.plant.toStdString();
    m.user = o.mqttUser.toStdString();
    if (!o.mqttPasswordFile.isEmpty()) {
      const auto password = ReadPasswordFile(o.mqttPasswordFile, &error);
      if (!password) return Usage(error);
      m.password = *password;
    }
    m.caFile = o.mqttCaFile.toStdString();
    m.willTopic = s.topic + "/status";
    s.mqtt = m;
  }

  CollectService service(s);
  std::unique_ptr<WebView> web;
  if (o.http) {
    web = MakeWebView(service);
    if (!web) return Usage("--http: this build has no web view");
    if (!web->Listen(o.http->host, o.http->port, &error)) {
      std::fprintf(stderr, "quorvan-collect: %s\n", error.toUtf8().constData());
      return 1;
    }
  }

  std::unique_ptr<Relay> relay;
  if (o.relay) {
    relay = std::make_unique<Relay>(*o.relay, o.relayAllow);
    if (!relay->Listen(&error)) {
      std::fprintf(stderr, "quorvan-collect: %s\n", error.toUtf8().constData());
      return 1;
    }
    Relay* r = relay.get();
    r->loggerProblem = [&service] { return service.State().loggerProblem; };
    QObject::connect(&service, &CollectService::sequenceCopied, r,
                     [r](const PlantDataImage& image, std::bitset<32> received) {
                       r->Policy().NewSequence(image, received, RelayPolicy::Clock::now());
                     });
    service.SetViewerCount([r] { return r->Policy().ViewersSeen(RelayPolicy::Clock::now()); });
  }

  TerminationSignals termination;
  const auto stop = [&] {
    service.Shutdown(kOfflineWaitMs);
    QCoreApplication::quit();
  };
  QObject::connect(&termination, &TerminationSignals::requested, app.get(), stop);
  if (o.durationS) QTimer::singleShot(std::chrono::milliseconds(qint64(*o.durationS * 1000)), app.get(), stop);
  service.Start();
  const int status = QCoreApplication::exec();
  service.Shutdown(kOfflineWaitMs);
  return status;
}
