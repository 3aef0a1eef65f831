/*
 * Runs a mosquitto process on files in a temporary folder and watches its traffic through a
 * libmosquitto client. The broker's logins and TLS files are prepared first; Start() then turns
 * them into a config file, launches the process and waits until the port answers. The probe's
 * messages arrive on libmosquitto's network thread, while the test reads them from its own, so the
 * containers they share are guarded by a mutex. The waiting calls spin the Qt event loop and poll
 * those containers.
 */
#include "MqttTestSupport.h"

#include <mosquitto.h>
#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "FreePort.h"

namespace {
// Topics under this prefix belong to Settled(); the message callback keeps them out of received_
// and arrivals_.
constexpr std::string_view kMarkerPrefix = "quorvan-test-marker/";

// One attempt of at most 200 ms; the connection is dropped again when the socket goes out of
// scope.
bool Listening(const QString& address, int port) {
  QTcpSocket socket;
  socket.connectToHost(address, quint16(port));
  return socket.waitForConnected(200);
}
}  // namespace

// Only the file and the flag change here. The config is written in Start(), so logins must be
// added before the start that is to enforce them.
bool MosquittoBroker::AddUser(const QString& user, const QString& password) {
  const QString file = dir_.filePath("passwords");
  QStringList args{"-b"};
  // -c creates the file and would overwrite an existing one, losing the users added before, so
  // only the first user gets it.
  if (!QFile::exists(file)) args << "-c";
  args << file << user << password;
  const int rc = QProcess::execute("/usr/bin/mosquitto_passwd", args);
  passwords_ = rc == 0;
  if (!passwords_) error_ = "mosquitto_passwd failed";
  return passwords_;
}

// Makes a CA, then a server key with a signing request, then the certificate the CA signs from
// that request. Each step reads files of the one before, and the first failure ends the chain with
// its output in error_. Start() reads tls_, so this has to come before it.
QString MosquittoBroker::EnableTls() {
  const auto run = [this](const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(dir_.path());
    p.start("openssl", args);
    const bool ok = p.waitForFinished(20000) && p.exitCode() == 0;
    if (!ok) error_ = "openssl " + args.join(' ') + ": " + QString::fromLocal8Bit(p.readAll());
    return ok;
  };
  // Clients that connect to an IP address look for it in subjectAltName. The name is passed as an
  // extension file when signing, since the request itself does not carry it.
  QFile ext(dir_.filePath("server.ext"));
  if (!ext.open(QIODevice::WriteOnly)) return {};
  ext.write("subjectAltName=IP:" + address_.toLatin1() + "\n");
  ext.close();
  // -nodes leaves the keys without a passphrase, so nobody is asked for one when the CA signs or
  // the broker loads its key.
  const QStringList key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  if (!run(QStringList{"req", "-x509"} + key + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=quorvan test CA"}) ||
      !run(QStringList{"req"} + key + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=" + address_}) ||
      !run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
            "server.pem", "-days", "2", "-extfile", "server.ext"}))
    return {};
  // Set only once all three steps have succeeded, so the config never names certificate files that
  // were not made.
  tls_ = true;
  return dir_.filePath("ca.pem");
}

bool MosquittoBroker::Start() {
  if (!dir_.isValid()) {
    error_ = "no temporary folder";
    return false;
  }
  // A port once chosen is kept, so clients find a restarted broker where it was before.
  if (port_ == 0) port_ = FreePort(address_);
  // The broker keeps the user that starts it (as root it would switch to "mosquitto").
  const passwd* me = ::getpwuid(::geteuid());
  QFile config(dir_.filePath("mosquitto.conf"));
  if (!config.open(QIODevice::WriteOnly)) return false;
  QByteArray text = "listener " + QByteArray::number(port_) + " " + address_.toLatin1() + "\n";
  // Retained messages and sessions live in the broker's memory only and are gone after a restart.
  text += "persistence false\n";
  if (tls_)
    text += "cafile " + dir_.filePath("ca.pem").toLocal8Bit() + "\ncertfile " + dir_.filePath("server.pem").toLocal8Bit() +
            "\nkeyfile " + dir_.filePath("server.key").toLocal8Bit() + "\n";
  if (me) text += "user " + QByteArray(me->pw_name) + "\n";
  if (passwords_)
    text += "allow_anonymous false\npassword_file " + dir_.filePath("passwords").toLocal8Bit() + "\n";
  else
    text += "allow_anonymous true\n";
  config.write(text);
  config.close();
  process_.setProcessChannelMode(QProcess::MergedChannels);
  // Appending keeps the log of earlier starts, which ConnectionsOpened() needs to count over all
  // of them.
  process_.setStandardOutputFile(dir_.filePath("mosquitto.log"), QIODevice::Append);
  process_.start("/usr/sbin/mosquitto", {"-c", config.fileName()});
  if (!process_.waitForStarted(30000)) {
    error_ = "mosquitto did not start: " + process_.errorString();
    return false;
  }
  // A started process does not listen yet. The wait ends when the port answers or when the process
  // has quit, for instance over a bad config, and this flag tells the two apart.
  bool listening = false;
  QTest::qWaitFor([&] { return (listening = Listening(address_, port_)) || process_.state() == QProcess::NotRunning; },
                  30000);
  if (listening) return true;
  QFile log(dir_.filePath("mosquitto.log"));
  log.open(QIODevice::ReadOnly);
  error_ = "mosquitto does not listen: " + QString::fromLocal8Bit(log.readAll());
  return false;
}

int MosquittoBroker::ConnectionsOpened() const {
  QFile log(dir_.filePath("mosquitto.log"));
  return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("New connection from")) : 0;
}

// Asks politely first and kills after 5 seconds. Folder, port and login settings stay, so Start()
// can follow.
void MosquittoBroker::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(2000);
  }
}

MqttProbe::MqttProbe(const QString& address, int port, const std::string& filter, const std::string& user,
                     const std::string& password, const std::string& caFile) {
  mosquitto_lib_init();
  // Without a client id the library makes one up, which requires a clean session. The callback
  // gets `this` back as its second argument, so the probe must stay at one place in memory.
  mosq_ = mosquitto_new(nullptr, true, this);
  mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
    auto* probe = static_cast<MqttProbe*>(self);
    std::lock_guard lock(probe->mutex_);
    // A filter such as "#" also delivers the markers of other probes; those are dropped, and only
    // this probe's own are noted.
    if (std::string_view(m->topic).starts_with(kMarkerPrefix)) {  // any probe's marker
      if (m->topic == probe->markerTopic_)
        probe->markersBack_.emplace_back(static_cast<const char*>(m->payload), std::size_t(m->payloadlen));
      return;
    }
    probe->received_[m->topic].emplace_back(static_cast<const char*>(m->payload), std::size_t(m->payloadlen));
    probe->arrivals_.push_back(std::string(m->topic) + " " + probe->received_[m->topic].back());
  });
  if (!caFile.empty()) mosquitto_tls_set(mosq_, caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
  if (!user.empty()) mosquitto_username_pw_set(mosq_, user.c_str(), password.c_str());
  if (mosquitto_connect(mosq_, address.toLatin1().constData(), port, 60) != MOSQ_ERR_SUCCESS) return;
  if (mosquitto_subscribe(mosq_, nullptr, filter.c_str(), 1) != MOSQ_ERR_SUCCESS) return;
  // The object's address tells apart the probes alive in one process. The topic must be set before
  // the network thread starts, because the callback reads it there.
  markerTopic_ = std::string(kMarkerPrefix) + std::to_string(reinterpret_cast<std::uintptr_t>(this));
  // Subscribed separately, as `filter` need not cover the marker topic.
  if (mosquitto_subscribe(mosq_, nullptr, markerTopic_.c_str(), 1) != MOSQ_ERR_SUCCESS) return;
  subscribed_ = mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;
}

MqttProbe::~MqttProbe() {
  if (subscribed_) mosquitto_disconnect(mosq_);
  // The network thread has to be gone before the client is destroyed, since its callback writes
  // into this object.
  mosquitto_loop_stop(mosq_, true);
  mosquitto_destroy(mosq_);
}

bool MqttProbe::Settled(int timeoutMs) {
  // Numbers keep a late marker from answering the wrong call: if the wait for "1" times out, the
  // next call waits for "2", and a "1" arriving then does not end it.
  const std::string marker = std::to_string(++markersSent_);
  if (mosquitto_publish(mosq_, nullptr, markerTopic_.c_str(), int(marker.size()), marker.data(), 1, false) != MOSQ_ERR_SUCCESS)
    return false;
  return QTest::qWaitFor(
      [&] {
        // Locked for one look at a time, so the callback can add messages between polls.
        std::lock_guard lock(mutex_);
        return std::find(markersBack_.begin(), markersBack_.end(), marker) != markersBack_.end();
      },
      timeoutMs);
}

std::optional<std::string> MqttProbe::Last(const std::string& topic) {
  std::lock_guard lock(mutex_);
  const auto it = received_.find(topic);
  if (it == received_.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> MqttProbe::Arrivals() {
  std::lock_guard lock(mutex_);
  return arrivals_;
}

std::vector<std::string> MqttProbe::All(const std::string& topic) {
  std::lock_guard lock(mutex_);
  const auto it = received_.find(topic);
  return it == received_.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> MqttProbe::Topics(const std::string& prefix) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> topics;
  // rfind from position 0 matches at the start only, and an empty prefix matches all topics. The
  // map yields them sorted by name, not by arrival.
  for (const auto& [topic, payloads] : received_)
    if (topic.rfind(prefix, 0) == 0) topics.push_back(topic);
  return topics;
}

bool MqttProbe::WaitFor(const std::string& topic, const std::string& payload, int timeoutMs) {
  return QTest::qWaitFor(
      [&] {
        // Only the newest payload counts. If "on" is followed by "off" between two polls, a wait
        // for "on" misses it; All() still has both.
        const auto last = Last(topic);
        return last && (payload.empty() || *last == payload);
      },
      timeoutMs);
}
