// From a problem flag raised to the message accepted by a mail server on
// loopback (aiosmtpd with STARTTLS and a login, as the tests start it): the
// pause rule, the German text, the outgoing row in an SQLite archive, and the
// delivery thread's SMTP exchange.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <thread>

#include "FreePort.h"
#include "Notifier.h"
#include "NotifyPause.h"
#include "SmtpTestServer.h"

namespace {
constexpr const char* kMailHost = "127.0.0.208";

void ProblemToMailAccepted(benchmark::State& state) {
  const int port = FreePort(kMailHost);
  SmtpTestServer server(kMailHost, port, SmtpTestServer::Mode::StartTls, "anlage", "geheim");
  QString error;
  if (!server.Start(&error)) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  QTemporaryDir dir;
  NotifySettings s;
  s.plant = "bench";
  MailServer m;
  m.host = kMailHost;
  m.port = port;
  m.user = "anlage";
  m.password = "geheim";
  m.caFile = server.CaFile().toStdString();
  m.from = "anlage@example.org";
  m.to = {"owner@example.org"};
  s.mail = m;
  s.archive = dir.filePath("archive.sqlite");
  s.say = [](const QString&) {};
  Notifier notifier(s);
  NotifyPause pause(0);
  bool problem = false;
  std::int64_t now = 0;
  for (auto _ : state) {
    problem = !problem;
    const auto due = pause.Change("inverter_3", problem, ++now);
    ProblemEvent e;
    e.id = ProblemId::Inverter(3);
    e.problem = due->problem;
    e.loggerTime = "2024-06-21T12:00";
    notifier.Send(ProblemMessage("bench", e));
    while (notifier.Status().waiting > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!notifier.Status().lastProblem.empty()) state.SkipWithError(notifier.Status().lastProblem.c_str());
  state.counters["accepted"] = double(server.MessageFiles().size());
}
BENCHMARK(ProblemToMailAccepted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
}  // namespace
