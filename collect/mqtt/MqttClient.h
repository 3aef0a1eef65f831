#pragma once
// The MQTT connection of the service: libmosquitto on a thread of its own,
// MQTT 3.1.1, a retained last will, reconnecting with a growing back-off
// (1 s .. 60 s). Publishing never waits for the broker. A watchdog on the Qt
// side makes a new client when the connection has been down too long, since
// after some errors (TLS, protocol) the library stops retrying by itself.
// Problems are reported once each (signal `problem`), recovery once.

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "MqttSettings.h"

struct mosquitto;

class MqttClient final : public QObject {
  Q_OBJECT
 public:
  explicit MqttClient(MqttSettings settings, QObject* parent = nullptr);
  ~MqttClient() override;
  MqttClient(const MqttClient&) = delete;
  MqttClient& operator=(const MqttClient&) = delete;

  // Starts the loop thread and the first (asynchronous) connection.
  void Start();
  bool IsConnected() const { return connected_.load(); }
  // Retained, QoS 1. False (and nothing queued) while not connected: the
  // owner publishes its latest states again on `connected`.
  bool Publish(const std::string& topic, const std::string& payload);
  // Publishes `payload` on the will's topic, waits at most timeoutMs for the
  // broker's acknowledgement, disconnects and stops the thread. True when
  // the broker acknowledged it.
  bool Stop(const std::string& payload, int timeoutMs);
  // Subscribes (QoS 1) now and after every reconnection; messages come as `message`.
  void Subscribe(const std::string& topic);

 signals:
  void connected();
  void problem(const QString& text);
  void recovered();
  void message(const QString& topic, const QByteArray& payload);

 private:
  void CreateClient();
  void DestroyClient();
  void Watch();
  void Report(const QString& text);
  QString Where() const;
  // Called on the library's thread.
  static void OnConnect(mosquitto*, void* self, int rc);
  static void OnDisconnect(mosquitto*, void* self, int rc);
  static void OnPublish(mosquitto*, void* self, int mid);
  static void OnMessage(mosquitto*, void* self, const struct mosquitto_message* m);

  MqttSettings settings_;
  mosquitto* mosq_ = nullptr;
  std::atomic<bool> connected_{false};
  bool reported_ = false;    // a problem was reported and no connection came since
  bool everConnected_ = false;
  std::chrono::steady_clock::time_point downSince_;
  QTimer watchdog_;

  std::mutex ackMutex_;
  std::condition_variable ackChanged_;
  bool stopping_ = false;                // acknowledgements are kept from here on
  std::vector<int> acknowledgedMids_;
  bool disconnected_ = false;
  std::mutex subscriptionsMutex_;
  std::vector<std::string> subscriptions_;
};
