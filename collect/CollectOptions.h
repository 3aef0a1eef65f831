#pragma once
// The command line of quorvan-collect, read into plain settings and checked
// before anything is published.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>

struct HostAndPort {
  std::string host;
  std::uint16_t port = 0;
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
  std::optional<double> durationS;
  bool verbose = false;
};

enum class ParseOutcome { Run, Help, Version, Error };

struct ParsedCollectOptions {
  ParseOutcome outcome = ParseOutcome::Run;
  CollectOptions options;
  QString text;  // the help or version text, or what is wrong
};

// args without the program name.
ParsedCollectOptions ParseCollectOptions(const QStringList& args);

// The password: the file's first line without its line end. Empty with
// *error set when the file cannot be read.
std::optional<std::string> ReadPasswordFile(const QString& path, QString* error);

// The logger's address when --logger is not given: the first line of the
// address file in the working folder, else the build's default address.
HostAndPort DefaultLoggerAddress(QString* error);
