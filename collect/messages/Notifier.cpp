/*
 * Turns a message for the owner into one row per way of delivery and works the rows off on a
 * separate thread. Send stamps and queues a unit under the mutex; Run takes the queue, feeds it to
 * the DeliveryPlan and carries out the steps the plan returns, through the archive's table or the
 * network, telling the plan the outcome. The threads share the inbox, the status and the stop
 * flag, while the plan and the table's connection belong to the delivery thread alone.
 * LoadReported and SendNow use neither the queue nor that thread.
 */
#include "Notifier.h"

#include <QDateTime>
#include <QUuid>
#include <cstdio>

#include "ArchiveStore.h"
#include "MailFormat.h"
#include "OutgoingMessages.h"

namespace {
constexpr const char* kMail = "mail";
constexpr const char* kPush = "push";

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Takes what follows the last '@'. An address without one yields the fixed name, so the Message-ID
// still has a right-hand side.
std::string DomainOf(const std::string& address) {
  const auto at = address.rfind('@');
  return at == std::string::npos ? "quorvan-collect" : address.substr(at + 1);
}

// One attempt through the row's way of delivery: empty when accepted.
std::string Deliver(const NotifySettings& s, const OutgoingMessage& m, const std::atomic<bool>& stop) {
  if (m.channel == kMail) {
    // A row read back from the archive may name a way that is not configured in this run; it then
    // fails with a reason instead of reading an empty optional.
    if (!s.mail) return "no mail server configured";
    MailParts p;
    p.from = s.mail->from;
    p.to = s.mail->to;
    p.subject = m.subject.toStdString();
    p.body = m.body.toStdString();
    // Id and date come from the row, not from the attempt: a retry carries the same Message-ID and
    // the time at which the message was made.
    p.messageId = m.id.toStdString() + "@" + DomainOf(s.mail->from);
    p.date = m.createdMs / 1000;
    p.attachmentName = m.attachmentName.toStdString();
    p.attachment = m.attachment.toStdString();
    return SendMail(*s.mail, ComposeMail(p), stop);
  }
  if (!s.push) return "no push server configured";
  return SendPush(*s.push, {m.subject.toStdString(), m.body.toStdString(), m.urgent, m.tags.toStdString()}, stop);
}

// Both rows share one id and differ in the channel, which is why Forget and Postpone name a row by
// id and channel together. With no way configured the result is empty.
std::vector<OutgoingMessage> Rows(const NotifySettings& s, const OwnerMessage& message, qint64 createdMs) {
  OutgoingMessage m;
  m.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  m.createdMs = createdMs;
  m.nextTryMs = m.createdMs;
  m.subject = QString::fromStdString(message.subject);
  m.body = QString::fromStdString(message.body);
  m.urgent = message.urgent;
  m.tags = QString::fromStdString(message.tags);
  m.attachmentName = QString::fromStdString(message.attachmentName);
  m.attachment = QByteArray::fromStdString(message.attachment);
  std::vector<OutgoingMessage> rows;
  if (s.mail) {
    m.channel = kMail;
    rows.push_back(m);
  }
  if (s.push && !message.mailOnly) {
    m.channel = kPush;
    // A push carries no attachment. The mail row has already been copied from m by now, so the
    // clearing must stay after it.
    m.attachmentName.clear();
    m.attachment.clear();
    rows.push_back(m);
  }
  return rows;
}
}  // namespace

namespace {
// The delivery thread's own connection to the archive's outgoing table,
// opened again after a failure (a lost connection or a replaced file comes
// back). Without an archive every change is taken at once.
class OutgoingTable final {
 public:
  explicit OutgoingTable(const NotifySettings& s) : settings_(s) {}

  // Each is false with *error when the archive failed.
  bool Keep(const DeliveryUnit& u, QString* error) {
    // The pause counts in seconds, the table in milliseconds: sentAt 1200 is stored as 1200000,
    // and LoadReported divides it back.
    std::optional<std::pair<QString, ReportedState>> told;
    if (u.told)
      told = {QString::fromStdString(u.told->first),
              {u.told->second.problem,
               u.told->second.sentAt ? std::optional<qint64>(*u.told->second.sentAt * 1000) : std::nullopt}};
    return Change(error, [&] { return table_->Keep(u.rows, told, error); });
  }
  bool Forget(const OutgoingMessage& m, QString* error) {
    return Change(error, [&] { return table_->Remove(m.id, m.channel, error); });
  }
  bool Postpone(const OutgoingMessage& m, QString* error) {
    return Change(error, [&] { return table_->Postpone(m.id, m.channel, m.attempts, m.nextTryMs, error); });
  }

 private:
  // Opens the connection on first use, then runs the change. After a failure both objects are
  // dropped, so the next call opens the archive afresh. The callers' lambdas read table_ only when
  // run, by which time it is set.
  template <typename F>
  bool Change(QString* error, F change) {
    if (!settings_.archive) return true;
    if (!table_) {
      store_ = ArchiveStore::Open(*settings_.archive, false, error);
      if (store_) table_ = std::make_unique<OutgoingMessages>(*store_, settings_.plant);
    }
    if (table_ && change()) return true;
    table_.reset();
    store_.reset();
    return false;
  }

  // A reference, so the settings must outlive this object. They do: Run's table lives on the
  // thread that Stop joins before the Notifier's members are destroyed.
  const NotifySettings& settings_;
  // Declared before table_ and so destroyed after it, because the table is built on this store.
  std::unique_ptr<ArchiveStore> store_;
  std::unique_ptr<OutgoingMessages> table_;
};
}  // namespace

// The thread starts last: until then the status can be written without the lock. If the stored
// rows cannot be read, delivery starts with none of them and the status tells the archive's error.
Notifier::Notifier(NotifySettings settings) : settings_(std::move(settings)) {
  std::vector<OutgoingMessage> stored;
  QString error;
  if (!settings_.archive) {
    Say("messages to the owner wait in memory only (no archive): a restart loses those not yet delivered");
  } else if (const std::unique_ptr<ArchiveStore> store = ArchiveStore::Open(*settings_.archive, false, &error)) {
    // Read here, once, so the health tells what waits from the first moment.
    OutgoingMessages table(*store, settings_.plant);
    if (auto rows = table.All(&error)) stored = std::move(*rows);
  }
  // New stamps continue above the highest stored one, so a new message sorts behind the waiting
  // ones even if the host's clock was set back. This must come before stored is moved into the
  // plan.
  for (const OutgoingMessage& m : stored) lastCreatedMs_ = std::max(lastCreatedMs_, m.createdMs);
  DeliveryPlan plan({settings_.retryFirst, settings_.retryMost, settings_.giveUpAfter, settings_.storeRetry},
                    std::move(stored));
  status_.waiting = plan.Waiting();
  status_.lastProblem =
      error.isEmpty() ? plan.Problem() : "messages cannot be read from the archive: " + error.toStdString();
  thread_ = std::thread([this, plan = std::move(plan)]() mutable { Run(std::move(plan)); });
}

Notifier::~Notifier() { Stop(); }

// Called from the constructor as well as from the delivery thread, so settings_.say may run on
// either.
void Notifier::Say(const QString& line) const {
  if (settings_.say) {
    settings_.say(line);
    return;
  }
  std::fprintf(stderr, "quorvan-collect: %s\n", line.toUtf8().constData());
  std::fflush(stderr);
}

void Notifier::Send(const OwnerMessage& message, std::optional<Told> told) {
  {
    std::lock_guard lock(mutex_);
    // The archive orders the waiting messages by this time: two made in one
    // millisecond (a raise and its all-clear) must not swap after a restart.
    lastCreatedMs_ = std::max(NowMs(), lastCreatedMs_ + 1);
    // With the last stamp at 5000 and the clock at 5000, or set back to 4000, this message gets
    // 5001.
    DeliveryUnit unit{Rows(settings_, message, lastCreatedMs_), std::move(told)};
    // Counted here so that Status shows the message before the delivery thread has taken it; Run
    // later replaces the sum with its own count.
    status_.waiting += int(unit.rows.size());
    inbox_.push_back(std::move(unit));
  }
  wake_.notify_one();
}

NotifyStatus Notifier::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

// The flag is atomic but still set under the mutex: otherwise it could change between Run's check
// and its falling asleep, and the wake-up would be lost. Joining only a joinable thread lets the
// destructor call this again after an explicit Stop.
void Notifier::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

// The mutex is held only to swap the inbox, write the status and wait. It is free while steps run,
// so Send and Status do not wait for a server or the archive.
void Notifier::Run(DeliveryPlan plan) {
  OutgoingTable table(settings_);
  // Carries out one step of the plan, tells it the outcome and says what it has to say.
  const auto carryOut = [&](const DeliveryStep& step) {
    QString error;
    switch (step.action) {
      case DeliveryAction::Keep: {
        const bool kept = table.Keep(step.unit, &error);
        plan.Kept(kept, error, NowMs());
        break;
      }
      case DeliveryAction::Send: {
        const std::string reason = Deliver(settings_, step.message, stop_);
        if (!stop_) plan.Sent(reason, NowMs());  // an attempt broken off tells nothing
        break;
      }
      case DeliveryAction::Forget:
        if (!table.Forget(step.message, &error)) plan.ArchiveFailed(error);
        break;
      case DeliveryAction::Postpone:
        if (!table.Postpone(step.message, &error)) plan.ArchiveFailed(error);
        break;
      case DeliveryAction::Wait:
        break;
    }
    for (const QString& line : plan.TakeLines()) Say(line);
  };

  std::unique_lock lock(mutex_);
  while (true) {
    std::vector<DeliveryUnit> arrived;
    arrived.swap(inbox_);
    // Read under the same lock as the swap: when it is true, everything queued before the stop is
    // already in arrived, and the loop may end after this round.
    const bool stopping = stop_;
    lock.unlock();
    for (DeliveryUnit& u : arrived) plan.Arrived(std::move(u));
    // What came while stopping is kept too, so the next run neither loses nor repeats it.
    if (stopping) plan.Stop();
    plan.Wake(NowMs());
    qint64 next = -1;
    while (true) {
      // Looked at before each step, so a stop during a long run of steps reaches the plan before
      // it picks the next one.
      if (stop_) plan.Stop();
      const DeliveryStep step = plan.Next(NowMs());
      carryOut(step);
      if (step.action == DeliveryAction::Wait) {
        next = step.until;
        break;
      }
    }

    lock.lock();
    status_.waiting = plan.Waiting();
    // Units that came while the steps ran are unknown to the plan; without them the count would
    // drop until the next round.
    for (const DeliveryUnit& u : inbox_) status_.waiting += int(u.rows.size());
    status_.lastProblem = plan.Problem();
    if (stopping) break;
    // A stop or a unit that came meanwhile needs another round at once, since its notification may
    // have passed while nobody waited.
    if (stop_ || !inbox_.empty()) continue;
    const auto ready = [this] { return stop_ || !inbox_.empty(); };
    // A negative time means nothing is due, so only a new unit or a stop wakes the thread.
    // Otherwise it sleeps until the step's time: until 10000 at 9400 gives 600 ms, and a time
    // already past gives 1 ms.
    if (next < 0) wake_.wait(lock, ready);
    else wake_.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(next - NowMs(), 1)), ready);
  }
}

// An empty map can mean a failure or no reports yet; *error tells which.
std::map<std::string, ReportedProblem> Notifier::LoadReported(const QString& archive, const QString& plant,
                                                              QString* error) {
  std::map<std::string, ReportedProblem> reported;
  const std::unique_ptr<ArchiveStore> store = ArchiveStore::Open(archive, false, error);
  if (!store) return reported;
  OutgoingMessages table(*store, plant);
  if (const auto rows = table.Reported(error))
    for (const auto& [key, r] : *rows)
      reported[key.toStdString()] = {r.problem, r.sentAtMs ? std::optional<std::int64_t>(*r.sentAtMs / 1000) : std::nullopt};
  return reported;
}

// One attempt for each way, with no retry and nothing archived; the stop flag stays false. The
// second way is tried even when the first failed, and the reasons are joined by "; ".
std::string Notifier::SendNow(const NotifySettings& settings, const OwnerMessage& message) {
  const std::atomic<bool> never{false};
  std::string reasons;
  for (const OutgoingMessage& m : Rows(settings, message, NowMs())) {
    const std::string reason = Deliver(settings, m, never);
    if (!reason.empty()) reasons += (reasons.empty() ? "" : "; ") + reason;
  }
  return reasons;
}
