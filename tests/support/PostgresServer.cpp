/*
 * Sets up a PostgreSQL cluster in a temporary folder, starts it through pg_ctl and creates
 * numbered databases in it on request. The command line tools go through Run(), which changes to
 * user nobody when the tests run as root. running_ ties the calls together: Start() sets it last,
 * and without it NewDatabase() returns nothing and Stop() does nothing. A detached shell process
 * cleans up if the test process ends without Stop().
 */
#include "PostgresServer.h"

#include <pwd.h>
#include <unistd.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "FreePort.h"

namespace {
const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");

}  // namespace

PostgresServer::~PostgresServer() { Stop(); }

bool PostgresServer::Run(const QStringList& command, int timeoutMs) {
  QStringList argv = command;
  // initdb and the server refuse to run as root. error_ is built from `command`, so it shows the
  // call without this prefix.
  if (::geteuid() == 0) argv = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"),
                                           QStringLiteral("--")} + argv;
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  // takeFirst() shortens argv, and start() takes the list by reference, so the program is not
  // passed again as its own first argument.
  p.start(argv.takeFirst(), argv);
  if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error_ = QStringLiteral("%1 failed: %2").arg(command.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll()));
    p.kill();
    p.waitForFinished(1000);
    return false;
  }
  return true;
}

bool PostgresServer::Start() {
  if (running_) return true;
  dir_ = std::make_unique<QTemporaryDir>();
  if (!dir_->isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return false;
  }
  // The temporary folder is open to its owner only, so nobody must own it before initdb can create
  // the cluster inside.
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::chown(dir_->path().toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
      error_ = QStringLiteral("cannot hand the temporary folder to user nobody");
      return false;
    }
  }
  const QString data = dir_->filePath(QStringLiteral("data"));
  if (!Run({kBin + QStringLiteral("initdb"), QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"),
            QStringLiteral("-U"), QStringLiteral("quorvan"), QStringLiteral("-E"), QStringLiteral("UTF8"),
            QStringLiteral("--no-sync")},
           60000))
    return false;
  port_ = FreePort(address_);
  // -k puts the Unix socket into the temporary folder instead of a system directory. -F and the
  // two settings after it trade crash safety for speed, which suits data that is thrown away.
  const QString options = QStringLiteral("-c listen_addresses=%1 -p %2 -k %3 -F -c max_connections=40 -c synchronous_commit=off -c full_page_writes=off")
                              .arg(address_)
                              .arg(port_)
                              .arg(dir_->path());
  // -w waits until the server accepts connections, for up to 60 seconds. Run() allows 70, so
  // pg_ctl gives up first and its own message reaches error_.
  if (!Run({kBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), data, QStringLiteral("-l"),
            dir_->filePath(QStringLiteral("server.log")), QStringLiteral("-o"), options, QStringLiteral("-w"),
            QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")},
           70000))
    return false;
  running_ = true;
  // Should the test process die without Stop(), a watchdog stops the server
  // and removes its folder once the process is gone.
  QStringList watchdog{QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("while [ -d /proc/$1 ]; do sleep 1; done; "
                                      "\"$2/pg_ctl\" -D \"$3\" -m immediate stop >/dev/null 2>&1; rm -rf \"$4\""),
                       QStringLiteral("watchdog"), QString::number(::getpid()), kBin, data, dir_->path()};
  // "watchdog" fills $0; then come the process id, the program folder, the data folder and the
  // folder to remove. It runs as nobody too, because pg_ctl refuses root.
  if (::geteuid() == 0)
    watchdog = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")} +
               watchdog;
  const QString program = watchdog.takeFirst();
  QProcess::startDetached(program, watchdog);
  return true;
}

void PostgresServer::Stop() {
  if (!running_) return;
  running_ = false;
  // An immediate stop skips the orderly shutdown; the data is deleted next anyway. The folder goes
  // only after the server has been told to stop.
  Run({kBin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")),
       QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
      30000);
  dir_.reset();
}

QString PostgresServer::NewDatabase() {
  if (!running_) return {};
  // The counter goes on over restarts and failed attempts, so names run archive_1, archive_2 and
  // do not repeat within this object.
  const QString name = QStringLiteral("archive_%1").arg(++databases_);
  const QString connection = QStringLiteral("postgres-server-admin");
  bool ok = false;
  {
    // The inner block destroys the query and the connection object before removeDatabase(), which
    // Qt requires to find the connection unused.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    db.setHostName(address_);
    db.setPort(port_);
    db.setUserName(QStringLiteral("quorvan"));
    db.setDatabaseName(QStringLiteral("postgres"));
    if (db.open()) {
      QSqlQuery q(db);
      ok = q.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
      if (!ok) error_ = q.lastError().text();
    } else {
      error_ = db.lastError().text();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
  if (!ok) return {};
  return QStringLiteral("postgresql://quorvan@%1:%2/%3").arg(address_).arg(port_).arg(name);
}
