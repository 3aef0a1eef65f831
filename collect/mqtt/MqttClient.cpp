/*
 * Two threads share this object: the Qt thread, which creates and destroys the client and emits
 * the signals, and libmosquitto's loop thread, which runs the static callbacks. The callbacks set
 * connected_ and the mutex-guarded fields directly and pass the rest to the Qt thread as queued
 * calls. Start creates the client and starts the watchdog, which replaces the client after a long
 * outage; Stop sends a last message and waits on ackChanged_ for its acknowledgement and then for
 * the disconnect.
 */
#include "MqttClient.h"

#include <mosquitto.h>

#include <algorithm>

namespace {
constexpr int kQos = 1;
constexpr unsigned kBackOffMinS = 1;
constexpr unsigned kBackOffMaxS = 60;
constexpr int kWatchMs = 1000;
constexpr char kWill[] = "offline";

// The library is set up once for the process.
void InitLibrary() {
  static const bool done = [] {
    mosquitto_lib_init();
    return true;
  }();
  (void)done;
}
}  // namespace

MqttClient::MqttClient(MqttSettings settings, QObject* parent) : QObject(parent), settings_(std::move(settings)) {
  InitLibrary();
  watchdog_.setInterval(kWatchMs);
  connect(&watchdog_, &QTimer::timeout, this, &MqttClient::Watch);
}

MqttClient::~MqttClient() { DestroyClient(); }

QString MqttClient::Where() const {
  const QString host = QString::fromStdString(settings_.host);
  return (host.contains(':') ? "[" + host + "]" : host) + ":" + QString::number(settings_.port);
}

void MqttClient::Report(const QString& text) {
  if (reported_) return;
  reported_ = true;
  emit problem(text);
}

void MqttClient::CreateClient() {
  {
    std::lock_guard lock(ackMutex_);
    // Reset while no loop thread runs. Message ids start over with a new client, so an id left
    // from the old one could pass for that of the last message.
    stopping_ = false;
    acknowledgedMids_.clear();
    disconnected_ = false;
  }
  // The session is clean: the broker forgets subscriptions with the connection, which is why
  // OnConnect makes them again. The callbacks get `this` back as `self`.
  mosq_ = mosquitto_new(settings_.clientId.c_str(), true, this);
  if (!mosq_) {
    Report(QStringLiteral("MQTT: no memory for a client"));
    return;
  }
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(mosq_, &MqttClient::OnConnect);
  mosquitto_disconnect_callback_set(mosq_, &MqttClient::OnDisconnect);
  mosquitto_publish_callback_set(mosq_, &MqttClient::OnPublish);
  mosquitto_message_callback_set(mosq_, &MqttClient::OnMessage);
  mosquitto_reconnect_delay_set(mosq_, kBackOffMinS, kBackOffMaxS, true);
  // Has to be set before connecting, as the will travels with the connect request. The length
  // leaves out the closing zero: 8 - 1 = 7 bytes.
  mosquitto_will_set(mosq_, settings_.willTopic.c_str(), int(sizeof kWill - 1), kWill, kQos, true);
  if (!settings_.user.empty())
    mosquitto_username_pw_set(mosq_, settings_.user.c_str(),
                              settings_.password.empty() ? nullptr : settings_.password.c_str());
  if (!settings_.caFile.empty()) {
    const int rc = mosquitto_tls_set(mosq_, settings_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) Report("MQTT: TLS set-up failed: " + QString::fromUtf8(mosquitto_strerror(rc)));
  }
  // The loop runs before the first connection: it then retries even when the
  // broker is down at start.
  mosquitto_loop_start(mosq_);
  const int rc = mosquitto_connect_async(mosq_, settings_.host.c_str(), settings_.port, settings_.keepAliveS);
  // A plain system error is not reported here; Watch does it if there is still no connection after
  // reportAfter.
  if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO)
    Report("no connection to the MQTT broker at " + Where() + ": " + QString::fromUtf8(mosquitto_strerror(rc)) +
           "; still trying");
  downSince_ = std::chrono::steady_clock::now();
}

void MqttClient::DestroyClient() {
  if (!mosq_) return;
  // A thread inside a blocking connect may not notice a stop request.
  mosquitto_loop_stop(mosq_, true);
  // Comes after the loop thread has ended, since that thread works on this same client. connected_
  // is then cleared by hand, as no callback will do it any more.
  mosquitto_destroy(mosq_);
  mosq_ = nullptr;
  connected_ = false;
}

void MqttClient::Start() {
  if (mosq_) return;
  CreateClient();
  watchdog_.start();
}

void MqttClient::Watch() {
  const auto now = std::chrono::steady_clock::now();
  if (connected_) {
    downSince_ = now;  // so a loss is timed from (at most a second before) its moment
    return;
  }
  const auto down = now - downSince_;
  // Meant for a first connection that never came; later losses are reported by OnDisconnect.
  if (!everConnected_ && down >= settings_.reportAfter)
    Report("no connection to the MQTT broker at " + Where() + "; still trying");
  // CreateClient sets downSince_ anew, so the next replacement comes a full restartAfter later.
  // reported_ is kept, so replacing the client does not repeat the report.
  if (down >= settings_.restartAfter) {
    DestroyClient();
    CreateClient();
  }
}

bool MqttClient::Publish(const std::string& topic, const std::string& payload) {
  if (!mosq_ || !connected_) return false;
  return mosquitto_publish(mosq_, nullptr, topic.c_str(), int(payload.size()), payload.data(), kQos, true) ==
         MOSQ_ERR_SUCCESS;
}

bool MqttClient::Stop(const std::string& payload, int timeoutMs) {
  watchdog_.stop();
  if (!mosq_) return false;
  // One deadline covers both waits: with 2000 ms, an acknowledgement after 1500 leaves 500 for the
  // disconnect.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool acknowledged = false;
  if (connected_) {
    {
      std::lock_guard lock(ackMutex_);
      // Set before publishing: OnPublish drops acknowledgements until then, and the one waited for
      // can arrive before the wait begins.
      stopping_ = true;
    }
    int mid = -1;
    if (mosquitto_publish(mosq_, &mid, settings_.willTopic.c_str(), int(payload.size()), payload.data(), kQos, true) ==
        MOSQ_ERR_SUCCESS) {
      std::unique_lock lock(ackMutex_);
      acknowledged = ackChanged_.wait_until(lock, deadline, [&] {
        return std::find(acknowledgedMids_.begin(), acknowledgedMids_.end(), mid) != acknowledgedMids_.end();
      });
    }
    // After an orderly disconnect the broker discards the will, so "offline" does not overwrite
    // the retained payload just sent.
    mosquitto_disconnect(mosq_);
    std::unique_lock lock(ackMutex_);
    ackChanged_.wait_until(lock, deadline, [this] { return disconnected_; });
  }
  DestroyClient();
  return acknowledged;
}

void MqttClient::Subscribe(const std::string& topic) {
  {
    std::lock_guard lock(subscriptionsMutex_);
    subscriptions_.push_back(topic);
  }
  if (mosq_ && connected_) mosquitto_subscribe(mosq_, nullptr, topic.c_str(), kQos);
}

void MqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
  auto* client = static_cast<MqttClient*>(self);
  const QString topic = QString::fromUtf8(m->topic);
  // Copied, since the library frees the message after the callback, while the signal is emitted
  // later.
  const QByteArray payload(static_cast<const char*>(m->payload), m->payloadlen);
  QMetaObject::invokeMethod(client, [client, topic, payload] { emit client->message(topic, payload); },
                            Qt::QueuedConnection);
}

void MqttClient::OnConnect(mosquitto* mosq, void* self, int rc) {
  auto* client = static_cast<MqttClient*>(self);
  if (rc == 0) {
    {
      // A connection lost earlier left this set: the goodbye must wait for this connection's end.
      std::lock_guard lock(client->ackMutex_);
      client->disconnected_ = false;
    }
    {
      std::lock_guard lock(client->subscriptionsMutex_);
      for (const std::string& topic : client->subscriptions_) mosquitto_subscribe(mosq, nullptr, topic.c_str(), kQos);
    }
    // Set before the queued call, so that slots on connected() can publish at once. recovered()
    // comes ahead of connected(), and only after a reported problem.
    client->connected_ = true;
    QMetaObject::invokeMethod(
        client,
        [client] {
          client->everConnected_ = true;
          if (client->reported_) {
            client->reported_ = false;
            emit client->recovered();
          }
          emit client->connected();
        },
        Qt::QueuedConnection);
    return;
  }
  const QString reason = QString::fromUtf8(mosquitto_connack_string(rc));
  QMetaObject::invokeMethod(
      client,
      [client, reason] {
        client->Report("the MQTT broker at " + client->Where() + " refused the connection: " + reason + "; still trying");
      },
      Qt::QueuedConnection);
}

void MqttClient::OnDisconnect(mosquitto*, void* self, int rc) {
  auto* client = static_cast<MqttClient*>(self);
  const bool wasConnected = client->connected_.exchange(false);
  {
    std::lock_guard lock(client->ackMutex_);
    // Changed under the mutex, so Stop cannot miss it between testing its condition and going to
    // sleep.
    client->disconnected_ = true;
  }
  client->ackChanged_.notify_all();
  if (rc == 0 || !wasConnected) return;  // asked for, or a refused attempt already reported
  QMetaObject::invokeMethod(
      client,
      [client] {
        // Set in the queued call because downSince_ has no lock and belongs to the Qt thread.
        client->downSince_ = std::chrono::steady_clock::now();
        client->Report("the connection to the MQTT broker at " + client->Where() + " was lost; reconnecting");
      },
      Qt::QueuedConnection);
}

void MqttClient::OnPublish(mosquitto*, void* self, int mid) {
  auto* client = static_cast<MqttClient*>(self);
  {
    std::lock_guard lock(client->ackMutex_);
    // Without this test every acknowledged publish of a long run would add an id to the list.
    if (!client->stopping_) return;
    client->acknowledgedMids_.push_back(mid);
  }
  client->ackChanged_.notify_all();
}
