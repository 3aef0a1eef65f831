#pragma once
// The command line of quorvan-collect, read into plain settings and checked
// before anything is published.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>

#include "CommandLine.h"

struct HostAndPort {
  std::string host;
  std::uint16_t port = 0;
};

// How the owner is told of problems: e-mail over SMTP and/or an HTTP push.
struct NotifyOptions {
  std::optional<HostAndPort> smtp;  // none: no e-mail
  bool smtps = false;               // TLS from the start; else STARTTLS
  QString from;
  QStringList to;
  QString user;
  QString passwordFile;
  QString caFile;
  QString url;                      // the push endpoint; empty: no push
  QString tokenFile;
  int pauseMinutes = 15;
  std::optional<int> dailyReportMinute;  // logger time, minutes after midnight
  bool test = false;

  bool Any() const { return smtp || !url.isEmpty(); }
};

struct CollectOptions {
  std::optional<HostAndPort> logger;     // none: the address file, else the build's default
  std::optional<QString> archive;        // none with noArchive; default quorvan-archive.sqlite
  bool noArchive = false;
  QString plant = "plant";
  std::optional<HostAndPort> mqtt;       // none: no MQTT
  QString mqttUser;
  QString mqttPasswordFile;
  QString mqttCaFile;
  QString topic;                          // default quorvan/<plant>
  QString discoveryPrefix = "homeassistant";
  bool noDiscovery = false;
  std::optional<HostAndPort> http;
  bool fleet = false;                    // the web view shows every plant of the archive
  std::optional<HostAndPort> relay;      // none: no relay; HOST a specific address
  QStringList relayAllow;                // CIDRs whose viewers the relay answers
  QString haStatusTopic = "homeassistant/status";
  NotifyOptions notify;
  std::optional<double> durationS;
  bool verbose = false;
};

using ParsedCollectOptions = ParsedOptions<CollectOptions>;

// args without the program name.
ParsedCollectOptions ParseCollectOptions(const QStringList& args);

// True for a host name or address that stays on this machine.
bool IsLoopbackHost(const std::string& host);

// The password: the file's first line without its line end. Empty with
// *error set when the file cannot be read.
std::optional<std::string> ReadPasswordFile(const QString& path, QString* error);

// The logger's address when --logger is not given: the first line of the
// address file in the working folder, else the build's default address.
HostAndPort DefaultLoggerAddress(QString* error);
