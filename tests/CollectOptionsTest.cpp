// The command line of quorvan-collect: what each option gives, and what is
// refused (exit 2) before the service starts.

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include "AppTestSupport.h"
#include "CollectOptions.h"
#include "PlantFiles.h"

namespace {
// An empty command line is enough to run. The broker, the logger, the archive and the web address
// stay unset instead of getting a made-up value, so later code can tell that the user named none.
TEST(CollectOptionsTest, Defaults) {
  const ParsedCollectOptions p = ParseCollectOptions({});
  ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.text.toStdString();
  EXPECT_EQ(p.options.plant, "plant");
  EXPECT_EQ(p.options.topic, "quorvan/plant");
  EXPECT_EQ(p.options.discoveryPrefix, "homeassistant");
  EXPECT_FALSE(p.options.noDiscovery);
  EXPECT_FALSE(p.options.mqtt);
  EXPECT_FALSE(p.options.logger);
  EXPECT_FALSE(p.options.archive);
  EXPECT_FALSE(p.options.noArchive);
  EXPECT_FALSE(p.options.http);
}

struct AddressCase {
  QStringList args;
  std::string mqttHost;
  int mqttPort;
};

TEST(CollectOptionsTest, AddressesAsUsersWriteThem) {
  // A real file, because a CA file that does not exist is refused, as a case of the next test
  // shows.
  QTemporaryFile ca;
  ASSERT_TRUE(ca.open());
  // Without a port the broker gets 1883, or 8883 once a CA file is given. A bare "::1" is all
  // host, since its colons cannot be told from a port separator; an IPv6 address with a port needs
  // brackets, which are not kept in the host.
  const AddressCase cases[] = {
      {{"--mqtt", "broker.lan"}, "broker.lan", 1883},
      {{"--mqtt", "::1"}, "::1", 1883},
      {{"--mqtt", "[::1]:1884"}, "::1", 1884},
      {{"--mqtt", "127.0.0.1:1"}, "127.0.0.1", 1},
      {{"--mqtt", "broker.lan", "--mqtt-cafile", ca.fileName()}, "broker.lan", 8883},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const ParsedCollectOptions p = ParseCollectOptions(c.args);
    // Stops the test here on a refused command line, because the lines below dereference mqtt,
    // which may then be empty.
    ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.text.toStdString();
    EXPECT_EQ(p.options.mqtt->host, c.mqttHost);
    EXPECT_EQ(p.options.mqtt->port, c.mqttPort);
  }
  // The zone "%eth0" stays part of the host, and the default topic follows the plant's name.
  const ParsedCollectOptions p =
      ParseCollectOptions({"--logger", "[fe80::1%eth0]:6000", "--http", "[::1]:8080", "--plant", "Roof_2-b"});
  ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.text.toStdString();
  EXPECT_EQ(p.options.logger->host, "fe80::1%eth0");
  EXPECT_EQ(p.options.logger->port, 6000);
  EXPECT_EQ(p.options.http->port, 8080);
  EXPECT_EQ(p.options.topic, "quorvan/Roof_2-b");
}

TEST(CollectOptionsTest, RefusedWithAReason) {
  const QStringList cases[] = {
      {"--plant", "a b"},
      {"--plant", QString(33, 'x')},
      {"--plant", ""},
      {"--plant", "a", "--plant", "b"},
      {"--logger", "host:0"},
      {"--logger", "[::1"},
      {"--archive", "a.sqlite", "--no-archive"},
      {"--mqtt-user", "u"},
      {"--mqtt", "b", "--mqtt-password-file", "p"},
      {"--mqtt", "b", "--mqtt-cafile", "/nonexistent/ca.pem"},
      {"--mqtt", "b", "--topic", "a/+/b"},
      {"--mqtt", "b", "--topic", "/a"},
      {"--mqtt", "b", "--discovery-prefix", "x", "--no-discovery"},
      {"--http", "127.0.0.1"},
      {"--fleet"},
      {"--fleet", "--http", "127.0.0.1:8080", "--no-archive"},
      {"--duration", "0"},
      {"--duration", "soon"},
      {"--unknown"},
      {"extra"},
  };
  for (const QStringList& args : cases) {
    const ParsedCollectOptions p = ParseCollectOptions(args);
    // EXPECT instead of ASSERT, so one wrongly accepted case does not hide those after it; the
    // arguments in the message tell which it was.
    EXPECT_EQ(p.outcome, ParseOutcome::Error) << args.join(' ').toStdString();
    EXPECT_FALSE(p.text.isEmpty());
  }
}

TEST(CollectOptionsTest, PasswordIsTheFilesFirstLine) {
  QTemporaryDir dir;
  // The space inside the password must survive while the CR LF at the line's end is dropped.
  WriteFile(dir.filePath("p"), "pa ss\r\nsecond\n");
  // An empty first line counts as no password and is refused, just like a file that is not there.
  WriteFile(dir.filePath("empty"), "\n");
  QString error;
  EXPECT_EQ(ReadPasswordFile(dir.filePath("p"), &error), "pa ss");
  EXPECT_FALSE(ReadPasswordFile(dir.filePath("empty"), &error));
  EXPECT_FALSE(ReadPasswordFile(dir.filePath("missing"), &error));
  // The reason has to name the file that could not be read.
  EXPECT_TRUE(error.contains("missing"));
}

TEST(CollectOptionsTest, LoggerFromTheAddressFileElseTheDefault) {
  TempCurrentDir dir;
  QString error;
  // Asked before the address file is written, so this covers the fallback; the order of the two
  // halves matters.
  EXPECT_EQ(DefaultLoggerAddress(&error).host, kDefaultDeviceAddress);
  // Two addresses with CR LF ends: the first line wins, and its port is split from the host.
  WriteFile(kAddressFileName, "127.0.0.9:6000\r\n10.0.0.1\r\n");
  const HostAndPort a = DefaultLoggerAddress(&error);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(a.host, "127.0.0.9");
  EXPECT_EQ(a.port, 6000);
}
}  // namespace
