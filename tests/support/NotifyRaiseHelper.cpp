// Test helper: the service's messages room as quorvan-collect wires it, in a
// process of its own so a test can kill it with SIGKILL while messages wait.
//   quorvan-notify-raise-helper ARCHIVE push URL
//   quorvan-notify-raise-helper ARCHIVE mail HOST PORT CAFILE
// Inverter 5's problem is raised and cleared (no pause); then it runs until
// killed, retrying quickly.
#include <QCoreApplication>
#include <cstdio>

#include "CollectService.h"
#include "Notifier.h"
#include "OwnerNotices.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 4) return 2;
  const QString archive = QString::fromLocal8Bit(argv[1]);
  const std::string way = argv[2];
  NotifySettings n;
  n.plant = "Dach";
  n.archive = archive;
  n.retryFirst = std::chrono::milliseconds(200);
  n.retryMost = std::chrono::milliseconds(400);
  if (way == "push") {
    n.push = PushServer{argv[3], "", ""};
  } else if (way == "mail" && argc == 6) {
    MailServer m;
    m.host = argv[3];
    m.port = std::atoi(argv[4]);
    m.requireTls = false;
    m.user = "anlage";
    m.password = "geheim";
    m.caFile = argv[5];
    m.from = "anlage@example.org";
    m.to = {"owner@example.org"};
    n.mail = m;
  } else {
    return 2;
  }
  CollectSettings s;
  s.plant = "Dach";
  s.archive = archive;
  QString error;
  const auto restored = Notifier::LoadReported(archive, "Dach", &error);
  CollectService service(s);
  OwnerNotices notices({"Dach", 0, std::nullopt}, service, std::make_unique<Notifier>(n), restored);
  notices.ProblemChanged("inverter_5", true);
  notices.ProblemChanged("inverter_5", false);
  std::printf("raised and cleared\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}
