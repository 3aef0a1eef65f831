#include "Notifier.h"

#include <QDateTime>
#include <QUuid>
#include <cstdio>
#include <deque>

#include "ArchiveStore.h"
#include "MailFormat.h"
#include "OutgoingMessages.h"

struct Notifier::Unit {
  std::vector<OutgoingMessage> rows;  // one per way of delivery
  std::optional<Told> told;
};

namespace {
constexpr const char* kMail = "mail";
constexpr const char* kPush = "push";

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

std::string DomainOf(const std::string& address) {
  const auto at = address.rfind('@');
  return at == std::string::npos ? "quorvan-collect" : address.substr(at + 1);
}

// One attempt through the row's way of delivery: empty when accepted.
std::string Deliver(const NotifySettings& s, const OutgoingMessage& m, const std::atomic<bool>& stop) {
  if (m.channel == kMail) {
    if (!s.mail) return "no mail server configured";
    MailParts p;
    p.from = s.mail->from;
    p.to = s.mail->to;
    p.subject = m.subject.toStdString();
    p.body = m.body.toStdString();
    p.messageId = m.id.toStdString() + "@" + DomainOf(s.mail->from);
    p.date = m.createdMs / 1000;
    p.attachmentName = m.attachmentName.toStdString();
    p.attachment = m.attachment.toStdString();
    return SendMail(*s.mail, ComposeMail(p), stop);
  }
  if (!s.push) return "no push server configured";
  return SendPush(*s.push, {m.subject.toStdString(), m.body.toStdString(), m.urgent, m.tags.toStdString()}, stop);
}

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
    m.attachmentName.clear();
    m.attachment.clear();
    rows.push_back(m);
  }
  return rows;
}
}  // namespace

namespace {
// Why the chain's first message waits, as far as the archive tells after a restart.
std::string EarlierFailure(const OutgoingMessage& m) {
  if (m.attempts == 0) return {};
  return QString("%1: not delivered before the restart (%2 attempts)").arg(m.channel).arg(m.attempts).toStdString();
}

std::string Joined(const std::map<QString, std::string>& reasons) {
  std::string all;
  for (const auto& [channel, reason] : reasons)
    if (!reason.empty()) all += (all.empty() ? "" : "; ") + reason;
  return all;
}
}  // namespace

Notifier::Notifier(NotifySettings settings) : settings_(std::move(settings)) {
  std::vector<OutgoingMessage> stored;
  if (!settings_.archive) {
    Say("messages to the owner wait in memory only (no archive): a restart loses those not yet delivered");
  } else {
    // Read here, once, so the health tells what waits from the first moment.
    QString error;
    if (const std::unique_ptr<ArchiveStore> store = ArchiveStore::Open(*settings_.archive, false, &error)) {
      OutgoingMessages table(*store, settings_.plant);
      if (auto rows = table.All(&error)) stored = std::move(*rows);
    }
    if (!error.isEmpty()) status_.lastProblem = "messages cannot be read from the archive: " + error.toStdString();
    std::map<QString, std::string> earlier;
    for (const OutgoingMessage& m : stored)
      if (!earlier.count(m.channel)) earlier[m.channel] = EarlierFailure(m);
    status_.waiting = int(stored.size());
    for (const OutgoingMessage& m : stored) lastCreatedMs_ = std::max(lastCreatedMs_, m.createdMs);
    if (status_.lastProblem.empty()) status_.lastProblem = Joined(earlier);
  }
  thread_ = std::thread([this, rows = std::move(stored)]() mutable { Run(std::move(rows)); });
}

Notifier::~Notifier() { Stop(); }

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
    Unit unit{Rows(settings_, message, lastCreatedMs_), std::move(told)};
    status_.waiting += int(unit.rows.size());
    inbox_.push_back(std::move(unit));
  }
  wake_.notify_one();
}

NotifyStatus Notifier::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void Notifier::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void Notifier::Run(std::vector<OutgoingMessage> stored) {
  std::unique_ptr<ArchiveStore> store;
  std::unique_ptr<OutgoingMessages> table;
  // Messages the archive has not taken yet, oldest first; nothing newer is
  // stored before them, so each chain stays in the order they were made.
  std::deque<Unit> unstored;
  std::map<QString, std::deque<OutgoingMessage>> chains;  // per way of delivery, oldest first
  std::map<QString, std::string> lastReason;              // per way of delivery
  for (OutgoingMessage& m : stored) {
    if (!lastReason.count(m.channel)) lastReason[m.channel] = EarlierFailure(m);
    chains[m.channel].push_back(std::move(m));
  }
  QString storeProblem;  // the archive's latest refusal while messages wait for it
  qint64 storeAgainMs = 0;
  QString archiveSaid;
  // Archive failures are said once each, like delivery failures.
  const auto archiveFailed = [&](const QString& error) {
    if (error == archiveSaid) return;
    archiveSaid = error;
    Say("messages to the owner: the archive cannot keep them (" + error + ")");
  };

  // The thread's own connection, opened again after a failure.
  const auto opened = [&](QString* error) {
    if (!table && settings_.archive) {
      store = ArchiveStore::Open(*settings_.archive, false, error);
      if (store) table = std::make_unique<OutgoingMessages>(*store, settings_.plant);
    }
    return table != nullptr;
  };
  const auto failed = [&] {
    table.reset();
    store.reset();
  };

  // Stores the waiting messages in order, each with what it tells of its problem.
  const auto storeWaiting = [&](bool now) {
    if (!settings_.archive) {
      for (Unit& u : unstored)
        for (OutgoingMessage& m : u.rows) chains[m.channel].push_back(std::move(m));
      unstored.clear();
      return;
    }
    if (unstored.empty() || (!now && NowMs() < storeAgainMs)) return;
    QString error;
    opened(&error);
    while (table && !unstored.empty()) {
      Unit& u = unstored.front();
      std::optional<std::pair<QString, ReportedState>> told;
      if (u.told)
        told = {QString::fromStdString(u.told->first),
                {u.told->second.problem,
                 u.told->second.sentAt ? std::optional<qint64>(*u.told->second.sentAt * 1000) : std::nullopt}};
      if (!table->Keep(u.rows, told, &error)) {
        failed();  // opened afresh next time: a lost connection or a replaced file comes back
        break;
      }
      for (OutgoingMessage& m : u.rows) chains[m.channel].push_back(std::move(m));
      unstored.pop_front();
    }
    if (unstored.empty()) {
      if (!storeProblem.isEmpty()) Say("messages to the owner: the archive keeps them again");
      storeProblem.clear();
      archiveSaid.clear();
      return;
    }
    storeProblem = error;
    archiveFailed(error + "; the messages wait in memory and are stored again");
    storeAgainMs = NowMs() + settings_.storeRetry.count();
  };

  // Delivers each chain's oldest messages until one has to wait.
  const auto deliverDue = [&] {
    QString error;
    for (auto& entry : chains) {
      const auto& channel = entry.first;
      auto& chain = entry.second;  // plain references: a lambda below captures them
      while (!chain.empty() && !stop_) {
        OutgoingMessage& m = chain.front();
        const auto forget = [&] {
          if (settings_.archive && !(opened(&error) && table->Remove(m.id, m.channel, &error))) {
            archiveFailed(error);
            failed();
          }
          chain.pop_front();
        };
        if (NowMs() - m.createdMs > settings_.giveUpAfter.count()) {
          Say(QString("message dropped after %1 hours without delivery (%2): %3")
                  .arg(settings_.giveUpAfter.count() / 3'600'000.0)
                  .arg(m.channel, m.subject));
          forget();
          continue;
        }
        if (m.nextTryMs > NowMs()) break;
        const std::string reason = Deliver(settings_, m, stop_);
        if (stop_) break;
        if (reason.empty()) {
          if (!lastReason[channel].empty()) Say(QString("messages to the owner: %1 delivered again").arg(channel));
          lastReason[channel].clear();
          forget();
          continue;
        }
        if (reason != lastReason[channel]) Say(QString::fromStdString(reason) + "; the message waits and is tried again");
        lastReason[channel] = reason;
        ++m.attempts;
        const qint64 delay = std::min<qint64>(settings_.retryFirst.count() << std::min(m.attempts - 1, 20),
                                              settings_.retryMost.count());
        m.nextTryMs = NowMs() + delay;
        if (settings_.archive && !(opened(&error) && table->Postpone(m.id, m.channel, m.attempts, m.nextTryMs, &error))) {
          archiveFailed(error);
          failed();
        }
        break;  // the rest of the chain waits behind it
      }
    }
  };

  std::unique_lock lock(mutex_);
  while (true) {
    std::vector<Unit> arrived;
    arrived.swap(inbox_);
    const bool stopping = stop_;
    lock.unlock();
    for (Unit& u : arrived) unstored.push_back(std::move(u));
    // What came while stopping is stored too, so the next run neither loses nor repeats it.
    storeWaiting(stopping || !arrived.empty());
    if (!stopping) deliverDue();

    int waiting = 0;
    for (const auto& [channel, chain] : chains) waiting += int(chain.size());
    for (const Unit& u : unstored) waiting += int(u.rows.size());
    qint64 next = -1;
    const auto sooner = [&next](qint64 t) { next = next < 0 ? t : std::min(next, t); };
    for (const auto& [channel, chain] : chains)
      if (!chain.empty())
        sooner(std::min(chain.front().nextTryMs, chain.front().createdMs + settings_.giveUpAfter.count() + 1));
    if (!unstored.empty()) sooner(storeAgainMs);
    for (auto& [channel, reason] : lastReason)
      if (chains[channel].empty()) reason.clear();  // nothing waits on that way any more

    lock.lock();
    status_.waiting = waiting;
    for (const Unit& u : inbox_) status_.waiting += int(u.rows.size());
    status_.lastProblem = storeProblem.isEmpty()
                              ? Joined(lastReason)
                              : "messages cannot be stored in the archive: " + storeProblem.toStdString();
    if (stopping) break;
    if (stop_ || !inbox_.empty()) continue;
    const auto ready = [this] { return stop_ || !inbox_.empty(); };
    if (next < 0) wake_.wait(lock, ready);
    else wake_.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(next - NowMs(), 1)), ready);
  }
}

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

std::string Notifier::SendNow(const NotifySettings& settings, const OwnerMessage& message) {
  const std::atomic<bool> never{false};
  std::string reasons;
  for (const OutgoingMessage& m : Rows(settings, message, NowMs())) {
    const std::string reason = Deliver(settings, m, never);
    if (!reason.empty()) reasons += (reasons.empty() ? "" : "; ") + reason;
  }
  return reasons;
}
