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

#include "RuntimeFolder.h"
#include "ArchiveStore.h"
#include "BitmapFolder.h"
#include "CollectOptions.h"
#include "ChartPage.h"
#include "CollectService.h"
#include "DriverMessages.h"
#include "Relay.h"
#include "Notifier.h"
#include "OwnerNotices.h"
#include "TerminationSignals.h"
#include "WebView.h"

namespace {
constexpr int kOfflineWaitMs = 2000;

constexpr const char* kTryHelp = "Try 'quorvan-collect --help'.";

// The result is the process's exit status, so main returns it directly.
int Usage(const QString& text) {
  return PrintCommandLineEnd(EndOfCommandLine("quorvan-collect", ParseOutcome::Error, text, kTryHelp));
}

// The web view and the daily report draw pages: text needs a GUI application,
// on the offscreen platform (no display). Without them a core application suffices.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
  // The raw arguments are searched because the application object must exist before
  // QCoreApplication::arguments() and the option parser can be used. Comparing only the first 6 or
  // 14 characters accepts both "--http value" and "--http=value".
  const bool draws = std::any_of(argv + 1, argv + argc, [](const char* a) {
    return std::strncmp(a, "--http", 6) == 0 || std::strncmp(a, "--daily-report", 14) == 0;
  });
  if (!draws) return std::make_unique<QCoreApplication>(argc, argv);
  // Must be set before the QGuiApplication is constructed, since its constructor picks the
  // platform plugin from this variable.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return std::make_unique<QGuiApplication>(argc, argv);
}
// The ways of delivery the options give, with the secrets read from their files.
std::optional<NotifySettings> NotifySettingsOf(const CollectOptions& o, const CollectSettings& s, QString* error) {
  // The result is empty only when a named password or token file cannot be read; main then ends
  // with the text in error. Mail and push are filled independently, so either or both may be set.
  const NotifyOptions& n = o.notify;
  NotifySettings ns;
  ns.plant = o.plant;
  ns.archive = s.archive;
  if (n.smtp) {
    MailServer m;
    m.host = n.smtp->host;
    m.port = n.smtp->port;
    m.smtps = n.smtps;
    // A login or a message never crosses the network in the clear.
    m.requireTls = !IsLoopbackHost(m.host);
    m.user = n.user.toStdString();
    if (!n.passwordFile.isEmpty()) {
      // A named file that cannot be read ends the start here, rather than going on without a
      // password.
      const auto password = ReadPasswordFile(n.passwordFile, error);
      if (!password) return std::nullopt;
      m.password = *password;
    }
    m.caFile = n.caFile.toStdString();
    m.from = n.from.toStdString();
    for (const QString& to : n.to) m.to.push_back(to.toStdString());
    ns.mail = m;
  }
  if (!n.url.isEmpty()) {
    PushServer p;
    p.url = n.url.toStdString();
    // The same CA file serves the mail server and the push server.
    p.caFile = n.caFile.toStdString();
    if (!n.tokenFile.isEmpty()) {
      const auto token = ReadPasswordFile(n.tokenFile, error);
      if (!token) return std::nullopt;
      p.token = *token;
    }
    ns.push = p;
  }
  return ns;
}
}  // namespace

// Sets up in a fixed order: options, settings, the one-off test message, the service, then the
// optional notices, web view and relay. The cycle starts only after all of these succeeded, so a
// failed setup returns before service.Start().
int main(int argc, char** argv) {
  EnsureRuntimeFolder();
  const std::unique_ptr<QCoreApplication> app = MakeApplication(argc, argv);
  QCoreApplication::setApplicationName("quorvan-collect");
  QCoreApplication::setApplicationVersion(QUORVAN_VERSION);

  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  const ParsedCollectOptions parsed = ParseCollectOptions(args);
  if (parsed.outcome != ParseOutcome::Run)
    return PrintCommandLineEnd(EndOfCommandLine("quorvan-collect", parsed, kTryHelp));
  const CollectOptions& o = parsed.options;
  ProgramFolder = DefaultProgramFolder();  // the pages' background bitmaps, as every program finds them

  CollectSettings s;
  QString error;
  // The default address is looked up only when none was given; an explicit one leaves error empty
  // and passes the next check.
  const HostAndPort logger = o.logger ? *o.logger : DefaultLoggerAddress(&error);
  if (!error.isEmpty()) return Usage(error);
  s.loggerHost = logger.host;
  s.loggerPort = logger.port;
  // An unset s.archive means no archive at all, and the later steps test for that. --no-archive
  // wins over a given archive.
  if (!o.noArchive) s.archive = o.archive.value_or(kDefaultArchiveFile);
  s.plant = o.plant;
  s.topic = o.topic.toStdString();
  if (!o.noDiscovery) s.discoveryPrefix = o.discoveryPrefix.toStdString();
  s.haStatusTopic = o.haStatusTopic.toStdString();
  s.version = QUORVAN_VERSION;
  s.verbose = o.verbose;
  s.fleet = o.fleet;
  if (o.mqtt) {
    MqttSettings m;
    m.host = o.mqtt->host;
    m.port = o.mqtt->port;
    // An MQTT broker keeps one connection for each client id, so two services on the same broker
    // need different plant names.
    m.clientId = "quorvan-" + o.plant.toStdString();
    m.user = o.mqttUser.toStdString();
    if (!o.mqttPasswordFile.isEmpty()) {
      const auto password = ReadPasswordFile(o.mqttPasswordFile, &error);
      if (!password) return Usage(error);
      m.password = *password;
    }
    m.caFile = o.mqttCaFile.toStdString();
    // Derived from the state topic: with topic "pv" the will goes to "pv/status".
    m.willTopic = s.topic + "/status";
    s.mqtt = m;
  }

  std::optional<NotifySettings> notify;
  if (o.notify.Any()) {
    notify = NotifySettingsOf(o, s, &error);
    if (!notify) return Usage(error);
  }
  if (o.notify.test) {
    // The test ends the program before a service exists. An empty reason means accepted; otherwise
    // the reason is printed and the exit status is 1.
    const std::string reason = Notifier::SendNow(*notify, TestMessage(o.plant.toStdString()));
    if (!reason.empty()) {
      std::fprintf(stderr, "quorvan-collect: test message not delivered: %s\n", reason.c_str());
      return 1;
    }
    std::printf("test message accepted by every configured way\n");
    return 0;
  }

  if (s.archive) QuietArchiveDriverMessages();
  // Declared before the notices, web view and relay, so it is destroyed after them; they hold
  // references or connections to it.
  CollectService service(s);
  std::unique_ptr<OwnerNotices> notices;
  if (notify) {
    std::map<std::string, ReportedProblem> restored;
    if (s.archive) {
      // A failure here is printed but does not stop the start, which goes on with whatever was
      // returned.
      restored = Notifier::LoadReported(*s.archive, o.plant, &error);
      if (!error.isEmpty()) std::fprintf(stderr, "quorvan-collect: messages: %s\n", error.toUtf8().constData());
    }
    // A problem told before a restart gets its all-clear when it clears now.
    service.Alerts().Restore(OpenReported(restored));
    OwnerNoticeSettings ns{o.plant, o.notify.pauseMinutes, o.notify.dailyReportMinute};
    notices = std::make_unique<OwnerNotices>(ns, service, std::make_unique<Notifier>(*notify), restored);
    // Connected before service.Start(), so changes from the first sequence on reach the notices.
    QObject::connect(&service.Alerts(), &ServiceAlerts::problemChanged, notices.get(), &OwnerNotices::ProblemChanged);
    QObject::connect(&service, &CollectService::refreshed, notices.get(), &OwnerNotices::SequenceEnded);
    // The callback holds a plain pointer, so notices must live as long as the service may ask for
    // its status; main keeps it until after the last Shutdown().
    service.SetMessageStatus([n = notices.get()] {
      const NotifyStatus st = n->Status();
      return std::pair{st.waiting, st.lastProblem};
    });
  }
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
    // Passing r as the context object lets Qt drop the connection when the relay is destroyed.
    // NewSequence() and ViewersSeen() take their time from the same clock, so their times can be
    // compared.
    QObject::connect(&service, &CollectService::sequenceCopied, r,
                     [r](const PlantDataImage& image, std::bitset<32> received) {
                       r->Policy().NewSequence(image, received, RelayPolicy::Clock::now());
                     });
    service.SetViewerCount([r] { return r->Policy().ViewersSeen(RelayPolicy::Clock::now()); });
    service.SetRelayHealth([r] { return r->Health(); });
  }

  TerminationSignals termination;
  // The service's signals feed the notices, so these stop first. quit() comes last because it
  // makes exec() return and main run to its end.
  const auto stop = [&] {
    if (notices) notices->Stop();
    service.Shutdown(kOfflineWaitMs);
    QCoreApplication::quit();
  };
  QObject::connect(&termination, &TerminationSignals::requested, app.get(), stop);
  // The duration may be a fraction of a second: 1.5 becomes 1500 ms.
  if (o.durationS) QTimer::singleShot(std::chrono::milliseconds(qint64(*o.durationS * 1000)), app.get(), stop);
  service.Start();
  const int status = QCoreApplication::exec();
  // Covers an event loop that ended without the stop handler. After a normal stop both calls run a
  // second time, so Stop() and Shutdown() must tolerate being repeated.
  if (notices) notices->Stop();
  service.Shutdown(kOfflineWaitMs);
  return status;
}
