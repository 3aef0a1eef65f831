#pragma once
// The service's minute cycle: the monitor's own schedule on two timers, and
// after each block sequence (second 28) the archive, the MQTT states, the
// problem flags and the link health. Nothing of it waits on the broker.

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <bitset>
#include <functional>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Alerts.h"
#include "ArchiveRecords.h"
#include "Discovery.h"
#include "LoggerSilence.h"
#include "MqttClient.h"
#include "Payloads.h"
#include "PlantData.h"
#include "PlantPerformance.h"
#include "PlantValues.h"

class ArchiveWriter;
class ArchiveReader;

struct CollectSettings {
  std::string loggerHost;
  std::uint16_t loggerPort = 5432;
  std::optional<QString> archive;              // none: no archive
  QString plant = "plant";
  std::optional<MqttSettings> mqtt;            // none: no MQTT
  std::string topic;                           // the states' prefix
  std::optional<std::string> discoveryPrefix;  // none: no discovery configs
  std::string haStatusTopic = "homeassistant/status";  // its "online": discovery again
  std::string version;
  bool verbose = false;
  bool fleet = false;  // the web view's /fleet
  // The schedule's timers; tests run the minute in less time.
  int cycleTickMs = 1000;
  int blockTickMs = 600;
  std::chrono::milliseconds healthEvery{60'000};
  std::chrono::milliseconds loggerSilence = LoggerAlert::kSilence;
  std::chrono::milliseconds probeAfter = LoggerSilenceWatch::kProbeAfter;  // without a block-1 answer
  std::chrono::milliseconds probeEvery = LoggerSilenceWatch::kProbeEvery;
};

// What the service knows after the latest sequence: the web view reads it.
struct CollectState {
  bool hasData = false;  // a sequence has received data blocks
  PlantValues plant;
  std::vector<InverterValues> inverters;
  HealthValues health;
  bool loggerProblem = false;
  LoggerSilence logger = LoggerSilence::Answering;  // why the logger is silent, when it is
  std::array<bool, kAlertInverters> inverterProblems{};
  // Yesterday's performance, read after the first sequence of each logger day.
  std::optional<PerformanceYesterday> performance;
};

class CollectService final : public QObject {
  Q_OBJECT
 public:
  explicit CollectService(CollectSettings settings, QObject* parent = nullptr);
  ~CollectService() override;
  CollectService(const CollectService&) = delete;
  CollectService& operator=(const CollectService&) = delete;

  // Points the link at the logger and starts the cycle, the archive and MQTT.
  void Start();
  // Ends cleanly: the cycle stops, the archive writes what is pending, and
  // `offline` is published (waiting at most mqttWaitMs for the broker).
  void Shutdown(int mqttWaitMs = 2000);

  const CollectState& State() const { return state_; }
  // The health as MQTT publishes it: the block counts of the newest ended
  // sequence (never of one in progress), the rest as of now.
  HealthValues HealthNow() const;
  // Where the health's relay viewers come from; none: no relay.
  void SetViewerCount(std::function<int()> count) { viewers_ = std::move(count); }
  const CollectSettings& Settings() const { return settings_; }

  // One block sequence ended: archive, alerts, publish. Called by the
  // schedule at second 28.
  void SequenceEnded();
  // The one-second check of the logger flag, also while no sequence runs.
  void CheckLogger();
  // Where the health payload reads the messages waiting and the latest delivery problem.
  void SetMessageStatus(std::function<std::pair<int, std::string>()> status) { messageStatus_ = std::move(status); }

 signals:
  // After each sequence: the figures changed.
  void refreshed();
  // A sequence reached second 28 after a block-1 answer: the image as received,
  // before the pages derive their scales and write back into it.
  void sequenceCopied(const PlantDataImage& image, std::bitset<32> received);
  // A problem flag changed: key "logger", "inverter_<k>" or "performance".
  void problemChanged(const QString& key, bool problem);

 private:
  void Tick();
  void Say(const QString& line) const;
  void PublishAll();
  void PublishStates();
  void PublishHealth();
  void PublishData();
  // Publishes the configs of inverters not yet announced (all when `all`)
  // and removes those of inverters no longer configured.
  void PublishDiscovery(bool all);
  void LoggerFlagChanged();
  void Archive(ArchiveRecords records);
  // Once a logger day, after its second sequence here (the first one's rows
  // are archived by then): yesterday's performance, read on the reader's
  // thread, then published.
  void WatchPerformance();
  void PerformanceRead(std::optional<PerformanceYesterday> figures, const QString& error);
  void PublishPerformance();
  std::optional<ArchiveTime> AlertTime() const;

  CollectSettings settings_;
  CollectState state_;
  Topics topics_;
  DiscoverySettings discovery_;
  std::unique_ptr<ArchiveWriter> archive_;
  std::unique_ptr<ArchiveReader> performanceReader_;  // yesterday's performance, off the cycle's thread
  std::optional<ArchiveDate> sequenceDay_;     // the logger day of the sequence before
  std::optional<ArchiveDate> performanceDay_;
  QString performanceError_;  // said once until it changes  // the logger day whose yesterday was read or is being read
  std::unique_ptr<MqttClient> mqtt_;
  QTimer timer2_, timer4_, healthTimer_;
  LoggerAlert loggerAlert_;
  LoggerSilenceWatch silence_;
  std::function<int()> viewers_;
  // Sends the block-2 probe when one is due.
  void Probe();
  InverterAlerts inverterAlerts_;
  std::optional<LinkHealthState::Clock::time_point> seenSync_;
  int discoveredInverters_ = 0;   // inverter configs published
  bool linkProblemReported_ = false;
  // The logger's clock at the latest sequence, to date a logger alert.
  std::optional<ArchiveTime> loggerTime_;
  LinkHealthState::Clock::time_point loggerTimeAt_;
  std::optional<std::string> lastCycle_;
  // The newest state of a sequence that received every block its values read:
  // the only one Home Assistant is shown.
  std::optional<PlantValues> publishedPlant_;
  std::vector<InverterValues> publishedInverters_;
  bool stopped_ = false;
  std::function<std::pair<int, std::string>()> messageStatus_;
};
