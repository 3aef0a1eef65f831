#pragma once
// A throw-away mosquitto broker (Debian's /usr/sbin/mosquitto) on a loopback
// address and a free port, with an optional password file; and a probe that
// subscribes to everything and keeps what it received per topic.

#include <QString>
#include <QTemporaryDir>
#include <QProcess>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;

class MosquittoBroker final {
 public:
  explicit MosquittoBroker(QString address) : address_(std::move(address)) {}
  ~MosquittoBroker() { Stop(); }
  MosquittoBroker(const MosquittoBroker&) = delete;
  MosquittoBroker& operator=(const MosquittoBroker&) = delete;

  // Logins the broker accepts from then on (anonymous ones are refused).
  bool AddUser(const QString& user, const QString& password);
  // TLS from then on, with a certificate for the address signed by a CA of
  // its own; returns the CA's file (empty when openssl failed).
  QString EnableTls();
  // Starts on a free port, or again on the same port after Stop().
  bool Start();
  bool StartOnPort(int port) {
    port_ = port;
    return Start();
  }
  void Stop();
  // The connections clients have opened so far, over every start (from the broker's log).
  int ConnectionsOpened() const;
  int port() const { return port_; }
  const QString& address() const { return address_; }
  const QString& error() const { return error_; }

 private:
  QString address_;
  QTemporaryDir dir_;
  QProcess process_;
  QString error_;
  int port_ = 0;
  bool passwords_ = false;
  bool tls_ = false;
};

class MqttProbe final {
 public:
  // Connects and subscribes to `filter`; check connected() before use.
  MqttProbe(const QString& address, int port, const std::string& filter = "#", const std::string& user = {},
            const std::string& password = {}, const std::string& caFile = {});
  ~MqttProbe();
  MqttProbe(const MqttProbe&) = delete;
  MqttProbe& operator=(const MqttProbe&) = delete;

  bool connected() const { return subscribed_; }
  // The newest payload of a topic, and all of them in order.
  std::optional<std::string> Last(const std::string& topic);
  std::vector<std::string> All(const std::string& topic);
  // Every message received so far, all topics, in arrival order: "topic payload".
  std::vector<std::string> Arrivals();
  // Topics that received anything (retained ones included) whose name starts with prefix.
  std::vector<std::string> Topics(const std::string& prefix);
  // Spins the Qt event loop until the newest payload of the topic is `payload` (any when empty).
  bool WaitFor(const std::string& topic, const std::string& payload, int timeoutMs);
  // Sends a marker of its own through the broker and waits until it is back:
  // whatever the broker had for this probe before has then arrived. Markers
  // are kept out of what the probe received.
  bool Settled(int timeoutMs = 30000);

 private:
  mosquitto* mosq_ = nullptr;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> received_;
  std::vector<std::string> arrivals_;
  bool subscribed_ = false;
  std::string markerTopic_;
  int markersSent_ = 0;
  std::vector<std::string> markersBack_;
};
