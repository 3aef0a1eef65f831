/*
 * Turns the command line into checked options, or into one message that says what is wrong.
 * ParseCollectOptions registers the options, answers help and version, then checks group by group
 * and stops at the first failure. NotifyParser holds the message options and reads them in the
 * same way, returning an empty string for success. Several checks rely on values set by earlier
 * ones, such as the plant name in the default topic, so the order of the groups matters. The last
 * functions work apart from the parser: they recognise loopback hosts, read a password file and
 * find the logger's address when none was given.
 */
#include "CollectOptions.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTime>
#include <QUrl>
#include <stdexcept>

#include "HostPort.h"
#include "LinkFrames.h"
#include "PlantFiles.h"
#include "ArchiveTarget.h"

namespace {
constexpr std::uint16_t kMqttPort = 1883;
constexpr std::uint16_t kMqttTlsPort = 8883;

// Turns SplitHostPort's exception into an empty result with its text in error, which stays
// untouched on success. The default port goes in first, so a text without a port keeps it.
std::optional<HostAndPort> ParseAddress(const QString& text, std::uint16_t defaultPort, QString* error) {
  HostAndPort a;
  a.port = defaultPort;
  try {
    SplitHostPort(text.toStdString(), a.host, a.port);
  } catch (const std::invalid_argument& e) {
    *error = QString::fromUtf8(e.what());
    return std::nullopt;
  }
  return a;
}

// The NOTIFY options, added to the parser and read from it.
struct NotifyParser {
  QCommandLineOption smtp{"notify-smtp", "Send e-mail through this server: smtp:// (STARTTLS) or smtps://.",
                          "URL"};
  QCommandLineOption from{"notify-from", "The e-mail's sender address.", "ADDR"};
  QCommandLineOption to{"notify-to", "Send e-mail to this address (repeatable).", "ADDR"};
  QCommandLineOption user{"notify-user", "Log in to the mail server as this user.", "NAME"};
  QCommandLineOption passwordFile{"notify-password-file", "The mail login's password: the file's first line.", "FILE"};
  QCommandLineOption caFile{"notify-cafile", "Trust the CA certificates in this file for the mail server and push.",
                            "FILE"};
  QCommandLineOption url{"notify-url", "Send a push message as an HTTP POST to this URL.", "URL"};
  QCommandLineOption tokenFile{"notify-token-file", "The push's bearer token: the file's first line.", "FILE"};
  QCommandLineOption pause{"notify-pause", "Messages of one problem at least this many minutes apart (default 15).",
                           "MINUTES"};
  QCommandLineOption dailyReport{"daily-report", "Send a daily report by e-mail at this logger time.", "HH:MM"};
  QCommandLineOption test{"notify-test", "Send one test message through each configured way and exit."};

  // Everything to register with the parser. A new option has to be added here, and also to Single
  // if it may be given only once.
  QList<QCommandLineOption> All() const {
    return {smtp, from, to, user, passwordFile, caFile, url, tokenFile, pause, dailyReport, test};
  }
  // The options allowed at most once. The recipient is left out because it is repeatable, and the
  // test switch because it takes no value. The pointers refer to this object's own members, so
  // they are valid only as long as it is.
  QList<const QCommandLineOption*> Single() const {
    return {&smtp, &from, &user, &passwordFile, &caFile, &url, &tokenFile, &pause, &dailyReport};
  }
  QString Read(const QCommandLineParser& parser, NotifyOptions& o) const;
};

// A plain address: no name, no brackets, nothing a mail header could be bent with.
bool ValidMailAddress(const QString& address) {
  // The pattern is built once and reused. It takes 1 to 64 characters before the @ and 1 to 253
  // after it, and only ASCII letters.
  static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]{1,64}@[A-Za-z0-9.-]{1,253}$"));
  return form.match(address).hasMatch();
}

// A directory can be readable too, hence the separate test for a file.
bool ReadableFile(const QString& path) { return QFileInfo(path).isFile() && QFileInfo(path).isReadable(); }

// Returns the first error as text, or an empty string. After an error the options are filled only
// up to the failing check.
QString NotifyParser::Read(const QCommandLineParser& parser, NotifyOptions& o) const {
  // The CA file is not counted as a mail detail, because it serves the push connection as well and
  // may be given without a mail server.
  const bool mailDetail = parser.isSet(from) || parser.isSet(to) || parser.isSet(user) || parser.isSet(passwordFile);
  if (parser.isSet(smtp)) {
    const QUrl u(parser.value(smtp), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != "smtp" && scheme != "smtps") || u.host().isEmpty() || !u.userInfo().isEmpty() ||
        (!u.path().isEmpty() && u.path() != "/") || u.hasQuery() || u.hasFragment())
      return "--notify-smtp: \"" + parser.value(smtp) + "\" is not smtp://HOST[:PORT] or smtps://HOST[:PORT]";
    o.smtps = scheme == "smtps";
    // The default port applies only when the URL names none: 465 for smtps, 25 for smtp. A written
    // port 0 is kept as 0 and refused on the next line; a missing one reads as -1 there.
    o.smtp = HostAndPort{u.host().toStdString(), std::uint16_t(u.port(o.smtps ? 465 : 25))};
    if (u.port() == 0) return "--notify-smtp: port 0";
    o.from = parser.value(from);
    o.to = parser.values(to);
    if (o.from.isEmpty()) return "--notify-smtp needs --notify-from ADDR";
    if (o.to.isEmpty()) return "--notify-smtp needs at least one --notify-to ADDR";
    for (const QString& a : QStringList{o.from} + o.to)
      if (!ValidMailAddress(a)) return "\"" + a + "\" is no plain e-mail address (such as owner@example.org)";
  } else if (mailDetail) {
    return "the mail options need --notify-smtp URL";
  }
  o.user = parser.value(user);
  o.passwordFile = parser.value(passwordFile);
  // An option given with an empty value still counts as set, so this needs its own check; the pair
  // test below would see two empty values and pass.
  if (parser.isSet(user) && o.user.isEmpty()) return "--notify-user: empty name";
  // Comparing the two emptiness results fails exactly when one of the pair is given without the
  // other.
  if (o.user.isEmpty() != o.passwordFile.isEmpty()) return "--notify-user and --notify-password-file go together";
  o.caFile = parser.value(caFile);
  if (parser.isSet(caFile) && !ReadableFile(o.caFile)) return "--notify-cafile: cannot read \"" + o.caFile + "\"";

  if (parser.isSet(url)) {
    o.url = parser.value(url);
    const QUrl u(o.url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != "http" && scheme != "https") || u.host().isEmpty() || !u.userInfo().isEmpty())
      return "--notify-url: \"" + o.url + "\" is no http:// or https:// address";
    o.tokenFile = parser.value(tokenFile);
    // A token sent in the clear over the network is a token given away.
    if (!o.tokenFile.isEmpty() && scheme == "http" && !IsLoopbackHost(u.host().toStdString()))
      return "--notify-token-file: the token would travel in the clear; use an https:// address";
  } else if (parser.isSet(tokenFile)) {
    return "--notify-token-file needs --notify-url URL";
  }
  if (parser.isSet(pause)) {
    bool ok = false;
    o.pauseMinutes = parser.value(pause).toInt(&ok);
    // Zero is allowed and sets no minimum distance; the upper end is seven days, 7 x 24 x 60 =
    // 10080 minutes.
    if (!ok || o.pauseMinutes < 0 || o.pauseMinutes > 10080)
      return "--notify-pause: \"" + parser.value(pause) + "\" is no number of minutes from 0 to 10080";
  }
  if (parser.isSet(dailyReport)) {
    const QTime t = QTime::fromString(parser.value(dailyReport), "HH:mm");
    if (!t.isValid()) return "--daily-report: \"" + parser.value(dailyReport) + "\" is no time HH:MM";
    // The mail server was read above, so its presence can be tested here. The time is kept as
    // minutes since midnight: 06:30 becomes 6 x 60 + 30 = 390.
    if (!o.smtp) return "--daily-report needs --notify-smtp (the report is an e-mail)";
    o.dailyReportMinute = t.hour() * 60 + t.minute();
  }
  o.test = parser.isSet(test);
  // Comes last because it asks whether the blocks above have set up a way to send.
  if ((o.test || parser.isSet(pause)) && !o.Any()) return "--notify-test and --notify-pause need --notify-smtp or --notify-url";
  return {};
}

// A topic prefix: not empty, no wildcards, no empty level at either end.
bool ValidTopicPrefix(const QString& topic) {
  // MQTT reserves + and # as wildcards in subscriptions and does not allow a null character in a
  // topic. The length is limited to 200 UTF-16 units.
  return !topic.isEmpty() && topic.size() <= 200 && !topic.contains('+') && !topic.contains('#') &&
         !topic.contains(QChar(0)) && !topic.startsWith('/') && !topic.endsWith('/');
}
}  // namespace

ParsedCollectOptions ParseCollectOptions(const QStringList& args) {
  ParsedCollectOptions result;
  CollectOptions& o = result.options;
  // Captures the result by reference and returns a copy of it, so a check can end the parse in one
  // statement. Options read before the failure remain in that copy.
  const auto fail = [&result](const QString& text) {
    result.outcome = ParseOutcome::Error;
    result.text = text;
    return result;
  };

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "The plant's minute cycle without a window: archives every block sequence, publishes the figures over MQTT "
      "with Home Assistant discovery, raises problem flags.");
  const QCommandLineOption logger("logger", "The data logger (default port 5432; default: the first line of "
                                            "RozaruVarudaz.dat in the working folder).", "HOST[:PORT]");
  const QCommandLineOption archive("archive", "SQLite file or postgresql:// URL (default quorvan-archive.sqlite).",
                                   "FILE|URL");
  const QCommandLineOption noArchive("no-archive", "Keep no history.");
  const QCommandLineOption plant("plant", "The plant's name (A-Z a-z 0-9 _ -, at most 32; default plant).", "NAME");
  const QCommandLineOption mqtt("mqtt", "Publish to this MQTT broker (default port 1883, 8883 with TLS).",
                                "HOST[:PORT]");
  const QCommandLineOption mqttUser("mqtt-user", "Log in to the broker as this user.", "NAME");
  const QCommandLineOption mqttPasswordFile("mqtt-password-file", "The login's password: the file's first line.",
                                            "FILE");
  const QCommandLineOption mqttCaFile("mqtt-cafile", "Use TLS, trusting the CA certificates in this file.", "FILE");
  const QCommandLineOption topic("topic", "Topic prefix (default quorvan/<plant>).", "PREFIX");
  const QCommandLineOption discoveryPrefix("discovery-prefix", "Home Assistant discovery prefix (default "
                                                               "homeassistant).", "PREFIX");
  const QCommandLineOption noDiscovery("no-discovery", "Publish no discovery configs.");
  const QCommandLineOption http("http", "Serve the read-only web view on this address.", "HOST:PORT");
  const QCommandLineOption fleet("fleet", "The web view also shows every plant of the archive (/fleet).");
  const QCommandLineOption relay("relay", "Answer monitors with the logger's data on this address (default port "
                                          "5432).", "HOST[:PORT]");
  const QCommandLineOption relayAllow("relay-allow", "Also answer monitors in this network (repeatable).", "CIDR");
  const QCommandLineOption duration("duration", "Stop after S seconds.", "S");
  const QCommandLineOption verbose("verbose", "A line per minute cycle.");
  const QCommandLineOption haStatusTopic("ha-status-topic", "Home Assistant's birth topic: discovery is published "
                                                           "again when it says online (default homeassistant/status).",
                                         "TOPIC");
  const NotifyParser notify;
  parser.addOptions({logger, archive, noArchive, plant, mqtt, mqttUser, mqttPasswordFile, mqttCaFile, topic,
                     discoveryPrefix, noDiscovery, haStatusTopic, http, fleet, relay, relayAllow, duration, verbose});
  parser.addOptions(notify.All());
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();

  // parse() only reports, whereas process() would print and exit by itself; that is why help and
  // version are answered by hand below. It expects the program's name first, so args must come
  // without it.
  if (!parser.parse(QStringList{"quorvan-collect"} + args)) return fail(parser.errorText());
  if (!parser.positionalArguments().isEmpty())
    return fail("unexpected argument \"" + parser.positionalArguments().first() + "\"");
  // Answered before any value is checked, so --help works even next to a malformed address.
  if (parser.isSet(help)) {
    result.outcome = ParseOutcome::Help;
    result.text = parser.helpText();
    return result;
  }
  if (parser.isSet(version)) {
    result.outcome = ParseOutcome::Version;
    result.text = "quorvan-collect " QUORVAN_VERSION;
    return result;
  }
  // Every option takes one value at most once.
  for (const QCommandLineOption* option :
       {&logger, &mqtt, &mqttUser, &mqttPasswordFile, &mqttCaFile, &topic, &discoveryPrefix, &http,
        &relay, &duration, &haStatusTopic})
    if (parser.values(*option).size() > 1) return fail("--" + option->names().first() + " is given more than once");
  // parser.value() returns the last of several values, so without this check an earlier one would
  // be dropped silently.
  for (const QCommandLineOption* option : notify.Single())
    if (parser.values(*option).size() > 1) return fail("--" + option->names().first() + " is given more than once");

  ArchiveTarget target;
  // Has to precede the MQTT part, whose default topic is built from the plant's name.
  if (const QString e = ReadArchiveTarget(parser, {archive, &noArchive, plant}, target); !e.isEmpty()) return fail(e);
  o.archive = target.archive;
  o.noArchive = target.noArchive;
  o.plant = target.plant;
  QString error;
  if (parser.isSet(logger)) {
    o.logger = ParseAddress(parser.value(logger), kLoggerPort, &error);
    if (!o.logger) return fail("--logger: " + error);
  }

  o.mqttUser = parser.value(mqttUser);
  o.mqttPasswordFile = parser.value(mqttPasswordFile);
  o.mqttCaFile = parser.value(mqttCaFile);
  const bool mqttDetail = parser.isSet(mqttUser) || parser.isSet(mqttPasswordFile) || parser.isSet(mqttCaFile) ||
                          parser.isSet(topic) || parser.isSet(discoveryPrefix) || parser.isSet(noDiscovery) ||
                          parser.isSet(haStatusTopic);
  if (parser.isSet(mqtt)) {
    // The CA file decides the default port, so it is read beforehand: a broker without a port gets
    // 8883 with a CA file and 1883 without. A port written in the address wins over both.
    o.mqtt = ParseAddress(parser.value(mqtt), o.mqttCaFile.isEmpty() ? kMqttPort : kMqttTlsPort, &error);
    if (!o.mqtt) return fail("--mqtt: " + error);
  } else if (mqttDetail) {
    return fail("the MQTT options need --mqtt HOST[:PORT]");
  }
  if (parser.isSet(mqttUser) && o.mqttUser.isEmpty()) return fail("--mqtt-user: empty name");
  if (!o.mqttPasswordFile.isEmpty() && o.mqttUser.isEmpty()) return fail("--mqtt-password-file needs --mqtt-user");
  if (parser.isSet(mqttCaFile) && !QFileInfo(o.mqttCaFile).isReadable())
    return fail("--mqtt-cafile: cannot read \"" + o.mqttCaFile + "\"");
  // The default is checked like a given prefix, so one rule covers both cases, even when no broker
  // is set.
  o.topic = parser.isSet(topic) ? parser.value(topic) : "quorvan/" + o.plant;
  if (!ValidTopicPrefix(o.topic)) return fail("--topic: \"" + o.topic + "\" is no topic prefix (no + or #, no / at either end)");
  if (parser.isSet(discoveryPrefix) && parser.isSet(noDiscovery))
    return fail("--discovery-prefix and --no-discovery exclude each other");
  o.noDiscovery = parser.isSet(noDiscovery);
  if (parser.isSet(discoveryPrefix)) o.discoveryPrefix = parser.value(discoveryPrefix);
  if (!ValidTopicPrefix(o.discoveryPrefix))
    return fail("--discovery-prefix: \"" + o.discoveryPrefix + "\" is no topic prefix");

  if (parser.isSet(haStatusTopic)) {
    o.haStatusTopic = parser.value(haStatusTopic);
    if (!ValidTopicPrefix(o.haStatusTopic)) return fail("--ha-status-topic: \"" + o.haStatusTopic + "\" is no topic");
  }
  if (const QString e = notify.Read(parser, o.notify); !e.isEmpty()) return fail(e);

  if (parser.isSet(http)) {
    // There is no default port here: 0 stands for a missing one, and the check below refuses it
    // just like a port written as 0.
    o.http = ParseAddress(parser.value(http), 0, &error);
    if (!o.http) return fail("--http: " + error);
    if (o.http->port == 0) return fail("--http: give HOST:PORT, such as 127.0.0.1:8080");
  }
  if (parser.isSet(relay)) {
    o.relay = ParseAddress(parser.value(relay), kLoggerPort, &error);
    if (!o.relay) return fail("--relay: " + error);
    const QHostAddress a(QString::fromStdString(o.relay->host));
    // Replies must leave from the address viewers send to.
    if (a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6 || a == QHostAddress::Any)
      return fail("--relay: give a specific address, not a wildcard");
  }
  for (const QString& cidr : parser.values(relayAllow)) {
    const auto net = QHostAddress::parseSubnet(cidr);
    // parseSubnet also takes an address without a prefix length, so the slash is demanded
    // separately. The text is stored as written, not the parsed pair.
    if (net.first.isNull() || !cidr.contains('/')) return fail("--relay-allow: \"" + cidr + "\" is no network such as 192.168.1.0/24");
    o.relayAllow.append(cidr);
  }
  if (!o.relayAllow.isEmpty() && !o.relay) return fail("--relay-allow needs --relay HOST[:PORT]");
  if (parser.isSet(duration)) {
    bool ok = false;
    const double s = parser.value(duration).toDouble(&ok);
    // Written as !(s > 0) because every comparison with NaN is false, so NaN is refused too;
    // infinity fails the upper limit. Fractions such as 0.5 are accepted.
    if (!ok || !(s > 0) || s > 1e9) return fail("--duration: \"" + parser.value(duration) + "\" is no number of seconds above 0");
    o.durationS = s;
  }
  o.verbose = parser.isSet(verbose);
  o.fleet = parser.isSet(fleet);
  // Needs the web address and the archive choice read above, as the fleet view depends on both.
  if (o.fleet && !o.http) return fail("--fleet shows the plants in the web view: give --http HOST:PORT too");
  if (o.fleet && o.noArchive) return fail("--fleet reads the archive: it does not go with --no-archive");
  return result;
}

bool IsLoopbackHost(const std::string& host) {
  const QString h = QString::fromStdString(host).toLower();
  if (h == "localhost" || h.endsWith(".localhost")) return true;
  const QHostAddress a(h);
  return !a.isNull() && a.isLoopback();
}

std::optional<std::string> ReadPasswordFile(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = "cannot read the password file \"" + path + "\": " + file.errorString();
    return std::nullopt;
  }
  // Reads at most 4096 bytes. Only line endings are removed below, so a line ending in CR LF loses
  // both characters but spaces stay, as they may belong to the password. The bytes are passed on
  // without decoding.
  QByteArray line = file.readLine(4096);
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  if (line.isEmpty()) {
    *error = "the password file \"" + path + "\" holds no password on its first line";
    return std::nullopt;
  }
  return line.toStdString();
}

// Returns an address even on failure, when it may be incomplete, so the caller has to look at
// error. That text is not cleared on success and should be empty beforehand.
HostAndPort DefaultLoggerAddress(QString* error) {
  const auto lines = ReadAddressList(kAddressFileName);
  // The built-in address is used only when the list could not be read. A list that was read but
  // yields no usable address is an error instead, so a damaged file does not lead to the default
  // unnoticed.
  const std::string text =
      QString::fromStdString(lines ? LoggerAddressOf(*lines) : std::string(kDefaultDeviceAddress)).trimmed().toStdString();
  HostAndPort a;
  a.port = kLoggerPort;
  // The file's bytes are never echoed: they may be anything.
  bool good = true;
  try {
    SplitHostPort(text, a.host, a.port);
  } catch (const std::invalid_argument&) {
    good = false;
  }
  if (!good || !IsHostNameOrAddress(a.host))
    *error = QString("the address file %1 holds no logger address on its first line: "
                     "write a host name or address, with :PORT if needed")
                 .arg(kAddressFileName);
  return a;
}
