#include "Notifier.h"

#include <QDateTime>
#include <QUuid>
#include <cstdio>

#include "ArchiveStore.h"
#include "MailFormat.h"
#include "OutgoingMessages.h"

struct Notifier::Pending {
  OutgoingMessage row;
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

std::vector<OutgoingMessage> Rows(const NotifySettings& s, const OwnerMessage& message) {
  OutgoingMessage m;
  m.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  m.createdMs = NowMs();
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

Notifier::Notifier(NotifySettings settings) : settings_(std::move(settings)) {
  if (!settings_.archive)
    Say("messages to the owner wait in memory only (no archive): a restart loses those not yet delivered");
  thread_ = std::thread([this] { Run(); });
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

void Notifier::Send(const OwnerMessage& message) {
  {
    std::lock_guard lock(mutex_);
    for (OutgoingMessage& row : Rows(settings_, message)) {
      inbox_.push_back({std::move(row)});
      ++status_.waiting;
    }
  }
  wake_.notify_one();
}

void Notifier::SetReported(const std::string& key, const ReportedProblem& reported) {
  {
    std::lock_guard lock(mutex_);
    reports_.emplace_back(key, reported);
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

void Notifier::Run() {
  std::unique_ptr<ArchiveStore> store;
  std::unique_ptr<OutgoingMessages> table;
  std::vector<OutgoingMessage> pending;
  QString archiveProblem;
  // Archive failures are said once each, like delivery failures.
  const auto archiveFailed = [&](const QString& error) {
    if (error == archiveProblem) return;
    archiveProblem = error;
    Say("messages to the owner: the archive cannot keep them (" + error + "); they wait in memory");
  };
  if (settings_.archive) {
    QString error;
    store = ArchiveStore::Open(*settings_.archive, false, &error);
    if (store) {
      table = std::make_unique<OutgoingMessages>(*store, settings_.plant);
      if (auto rows = table->All(&error)) pending = std::move(*rows);
      else archiveFailed(error);
    } else {
      archiveFailed(error);
    }
  }
  // New messages and what the latest message of a problem said go into the archive.
  const auto keep = [&](std::vector<Pending>& arrived, const std::vector<std::pair<std::string, ReportedProblem>>& reports) {
    QString error;
    for (Pending& p : arrived) {
      if (table && !table->Add(p.row, &error)) archiveFailed(error);
      pending.push_back(std::move(p.row));
    }
    for (const auto& [key, r] : reports)
      if (table && !table->SetReported(QString::fromStdString(key), {r.problem, r.sentAt ? std::optional<qint64>(*r.sentAt * 1000) : std::nullopt}, &error))
        archiveFailed(error);
  };
  std::map<QString, std::string> lastReason;  // per way of delivery
  std::unique_lock lock(mutex_);
  // Takes what arrived (with the lock held) and keeps it (with the lock released).
  const auto takeArrived = [&] {
    std::vector<Pending> arrived;
    arrived.swap(inbox_);
    const auto reports = std::move(reports_);
    reports_.clear();
    lock.unlock();
    keep(arrived, reports);
  };
  status_.waiting += int(pending.size());
  while (!stop_) {
    takeArrived();
    QString error;

    std::string problem;
    bool delivered = false;
    for (std::size_t i = 0; i < pending.size() && !stop_;) {
      OutgoingMessage& m = pending[i];
      const qint64 now = NowMs();
      const auto forget = [&] {
        if (table && !table->Remove(m.id, m.channel, &error)) archiveFailed(error);
        pending.erase(pending.begin() + std::ptrdiff_t(i));
      };
      if (now - m.createdMs > settings_.giveUpAfter.count()) {
        Say(QString("message dropped after %1 hours without delivery (%2): %3")
                .arg(settings_.giveUpAfter.count() / 3'600'000.0)
                .arg(m.channel, m.subject));
        forget();
        continue;
      }
      if (m.nextTryMs > now) {
        ++i;
        continue;
      }
      const std::string reason = Deliver(settings_, m, stop_);
      if (stop_) break;
      if (reason.empty()) {
        if (!lastReason[m.channel].empty()) Say(QString("messages to the owner: %1 delivered again").arg(m.channel));
        lastReason[m.channel].clear();
        delivered = true;
        forget();
        continue;
      }
      if (reason != lastReason[m.channel])
        Say(QString::fromStdString(reason) + "; the message waits and is tried again");
      lastReason[m.channel] = reason;
      problem = reason;
      ++m.attempts;
      const qint64 delay = std::min<qint64>(settings_.retryFirst.count() << std::min(m.attempts - 1, 20),
                                            settings_.retryMost.count());
      m.nextTryMs = NowMs() + delay;
      if (table && !table->Postpone(m.id, m.channel, m.attempts, m.nextTryMs, &error)) archiveFailed(error);
      ++i;
    }

    lock.lock();
    status_.waiting = int(pending.size() + inbox_.size());
    if (!problem.empty()) status_.lastProblem = problem;
    else if (delivered) status_.lastProblem.clear();
    if (stop_ || !inbox_.empty() || !reports_.empty()) continue;
    qint64 next = -1;
    for (const OutgoingMessage& m : pending)
      next = next < 0 ? std::min(m.nextTryMs, m.createdMs + settings_.giveUpAfter.count() + 1)
                      : std::min({next, m.nextTryMs, m.createdMs + settings_.giveUpAfter.count() + 1});
    const auto ready = [this] { return stop_ || !inbox_.empty() || !reports_.empty(); };
    if (next < 0) wake_.wait(lock, ready);
    else wake_.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(next - NowMs(), 1)), ready);
  }
  // What came while stopping is kept too, so the next run neither loses nor repeats it.
  takeArrived();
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
  for (const OutgoingMessage& m : Rows(settings, message)) {
    const std::string reason = Deliver(settings, m, never);
    if (!reason.empty()) reasons += (reasons.empty() ? "" : "; ") + reason;
  }
  return reasons;
}
