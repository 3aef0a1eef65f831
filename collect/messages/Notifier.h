#pragma once
// Delivers the owner's messages on a thread of its own, so the cycle never
// waits on a mail or push server. Every message waits in the archive's
// outgoing table until it is accepted (with --no-archive in memory only), so
// an unreachable server or a restart loses nothing; a message the archive
// cannot take yet waits in memory, is stored again later, and its problem is
// archived as told only together with it. Each way of delivery is one chain:
// the oldest waiting message goes first and the rest wait behind it while it
// backs off (1 minute, doubling up to 1 hour), so messages arrive in the order
// they were made. A message older than 24 hours is dropped with a line on
// stderr. Each failure reason is said once.

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DeliveryPlan.h"
#include "NotifyDelivery.h"
#include "NotifyPause.h"
#include "NotifyTexts.h"
#include "OutgoingMessages.h"

struct NotifySettings {
  QString plant = "plant";
  std::optional<MailServer> mail;
  std::optional<PushServer> push;
  std::optional<QString> archive;  // none: messages wait in memory only
  std::chrono::milliseconds retryFirst{60'000};
  std::chrono::milliseconds retryMost{3'600'000};
  std::chrono::milliseconds giveUpAfter{24 * 3'600'000};
  std::chrono::milliseconds storeRetry{10'000};  // a message the archive refused is stored again
  // Where the lines for the operator go (default: stderr).
  std::function<void(const QString&)> say;
};

struct NotifyStatus {
  int waiting = 0;            // messages not yet accepted, counted per way of delivery
  std::string lastProblem;    // why messages wait: the archive's or each way's latest failure; empty when none
};

class Notifier final {
 public:
  // Reads what waits in the archive (so the status is known at once) and
  // starts the delivery thread.
  explicit Notifier(NotifySettings settings);
  ~Notifier();
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // What a message tells of its problem: archived with the message, never before.
  using Told = std::pair<std::string, ReportedProblem>;
  // Queues the message for each configured way (the daily report by e-mail
  // only). Returns at once.
  void Send(const OwnerMessage& message, std::optional<Told> told = std::nullopt);
  NotifyStatus Status() const;
  // Ends delivery: a running attempt is broken off; returns within a moment.
  void Stop();

  // What earlier runs reported, read from the archive on the caller's thread.
  static std::map<std::string, ReportedProblem> LoadReported(const QString& archive, const QString& plant,
                                                             QString* error);
  // Sends one message through every configured way at once, on the caller's
  // thread: empty when all accepted it, else the reasons.
  static std::string SendNow(const NotifySettings& settings, const OwnerMessage& message);

 private:
  void Run(DeliveryPlan plan);
  void Say(const QString& line) const;

  NotifySettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<DeliveryUnit> inbox_;
  qint64 lastCreatedMs_ = 0;  // strictly increasing, the waiting messages' order
  NotifyStatus status_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
