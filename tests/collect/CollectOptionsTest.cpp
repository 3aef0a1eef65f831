// The command line of quorvan-collect: what each option gives, and what is
// refused (exit 2) before the service starts.

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include "AppTestSupport.h"
#include "CollectOptions.h"
#include "PlantFiles.h"

namespace {
// With no arguments at all the outcome is still Run: broker, logger, archive and HTTP address are
// simply left unset. The topic is made from the plant's name, as the "Roof_2-b" case below shows
// too.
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
  // The CA file has to exist: a path to none is refused, as the table of refusals shows.
  QTemporaryFile ca;
  ASSERT_TRUE(ca.open());
  // A bare "::1" is all host in spite of its colons; a port after an IPv6 address needs the
  // brackets, which are then dropped. Without a port the default is 1883, or 8883 once a CA file
  // is given.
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
    ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.text.toStdString();
    EXPECT_EQ(p.options.mqtt->host, c.mqttHost);
    EXPECT_EQ(p.options.mqtt->port, c.mqttPort);
  }
  const ParsedCollectOptions p =
      ParseCollectOptions({"--logger", "[fe80::1%eth0]:6000", "--http", "[::1]:8080", "--plant", "Roof_2-b"});
  ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.text.toStdString();
  // The zone after the % stays part of the host.
  EXPECT_EQ(p.options.logger->host, "fe80::1%eth0");
  EXPECT_EQ(p.options.logger->port, 6000);
  EXPECT_EQ(p.options.http->port, 8080);
  EXPECT_EQ(p.options.topic, "quorvan/Roof_2-b");
}

TEST(CollectOptionsTest, RefusedWithAReason) {
  // Some rows are wrong in themselves, such as port 0 or a wildcard in the topic; others only in
  // combination, such as an archive together with --no-archive, or a user without a broker. The
  // loop checks that there is some reason, not which one, so a new row should have just one thing
  // wrong with it.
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
    EXPECT_EQ(p.outcome, ParseOutcome::Error) << args.join(' ').toStdString();
    EXPECT_FALSE(p.text.isEmpty());
  }
}

TEST(CollectOptionsTest, PasswordIsTheFilesFirstLine) {
  QTemporaryDir dir;
  WriteFile(dir.filePath("p"), "pa ss\r\nsecond\n");
  WriteFile(dir.filePath("empty"), "\n");
  QString error;
  // The blank inside the password stays, the \r\n goes, and the second line is ignored. An empty
  // first line counts as a failure, not as an empty password.
  EXPECT_EQ(ReadPasswordFile(dir.filePath("p"), &error), "pa ss");
  EXPECT_FALSE(ReadPasswordFile(dir.filePath("empty"), &error));
  EXPECT_FALSE(ReadPasswordFile(dir.filePath("missing"), &error));
  EXPECT_TRUE(error.contains("missing"));
}

TEST(CollectOptionsTest, LoggerFromTheAddressFileElseTheDefault) {
  // The fresh directory holds no address file, so the first call gives the default; the second
  // call reads the file written in between, and only its first line.
  TempCurrentDir dir;
  QString error;
  EXPECT_EQ(DefaultLoggerAddress(&error).host, kDefaultDeviceAddress);
  WriteFile(kAddressFileName, "127.0.0.9:6000\r\n10.0.0.1\r\n");
  const HostAndPort a = DefaultLoggerAddress(&error);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(a.host, "127.0.0.9");
  EXPECT_EQ(a.port, 6000);
}
}  // namespace

namespace {
// The address file is read up to 256 bytes, and what is no host name or
// address is refused with a line that never repeats the file's bytes.
struct AddressFileCase {
  const char* name;
  QByteArray content;  // empty: a link to /dev/zero
  const char* host;    // null: refused
  // Compared only when a host is expected.
  int port;
};

TEST(CollectOptionsTest, AddressFileIsReadUpTo256BytesAndMustHoldAHost) {
  // A megabyte of letters that would be valid in a host name. Behind a short first line it does no
  // harm; as a single line it has no line end within the 256 bytes and is refused.
  const QByteArray junk(1 << 20, 'a');
  const AddressFileCase cases[] = {
      {"name", "logger.local\r\n", "logger.local", kLoggerPort},
      {"fqdn_and_port", "pv-logger_2.example.org.:6000\r\n", "pv-logger_2.example.org.", 6000},
      {"ipv6_with_port", "[fe80::1]:6000\r\n", "fe80::1", 6000},
      {"a_megabyte_after_the_first_line", "10.0.0.7\r\n" + junk, "10.0.0.7", kLoggerPort},
      {"dev_zero", {}, nullptr, 0},
      {"a_megabyte_on_one_line", junk, nullptr, 0},
      {"control_and_8_bit_bytes", QByteArray("\x01\xff\x1b[2J;rm -rf /\r\n", 16), nullptr, 0},
      {"mistyped_address", "192.168.1.300\r\n", nullptr, 0},
      {"blank_inside", "my logger\r\n", nullptr, 0},
      {"label_ends_in_a_dash", "logger-.local\r\n", nullptr, 0},
  };
  for (const AddressFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each row, since QFile::link fails where the name already exists.
    TempCurrentDir dir;
    if (c.content.isEmpty())
      ASSERT_TRUE(QFile::link("/dev/zero", kAddressFileName));
    else
      WriteFile(kAddressFileName, c.content);
    QString error;
    const HostAndPort a = DefaultLoggerAddress(&error);
    if (c.host) {
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
      EXPECT_EQ(a.host, c.host);
      EXPECT_EQ(a.port, c.port);
      continue;
    }
    // The whole message is compared, so any byte of the file's content in it would fail the row.
    // The address returned with a refusal is not looked at.
    EXPECT_EQ(error, QString("the address file %1 holds no logger address on its first line: "
                             "write a host name or address, with :PORT if needed")
                         .arg(kAddressFileName));
  }
}
}  // namespace
