/*
 * Hands out one archive or delivery step at a time and moves its queues as the outcomes come back.
 * After Wake(), Next() is called until it answers Wait; a Keep must be answered by Kept() and a
 * Send by Sent() before the following Next(), because these act on the front unit or on the chain
 * under cursor_. Sent() leaves the matching archive change in change_, which Next() returns ahead
 * of anything else.
 */
#include "DeliveryPlan.h"

#include <algorithm>

namespace {
// Why a chain's first message waits, as far as the archive tells after a restart.
std::string EarlierFailure(const OutgoingMessage& m) {
  if (m.attempts == 0) return {};
  return QString("%1: not delivered before the restart (%2 attempts)").arg(m.channel).arg(m.attempts).toStdString();
}
}  // namespace

DeliveryPlan::DeliveryPlan(DeliveryTimes times, std::vector<OutgoingMessage> stored) : times_(times) {
  for (OutgoingMessage& m : stored) {
    // Only the first stored message of a channel sets the reason, since it is the one holding the
    // chain. Even an empty reason takes the entry, so a later message cannot replace it.
    if (!reason_.count(m.channel)) reason_[m.channel] = EarlierFailure(m);
    chains_[m.channel].push_back(std::move(m));
  }
}

void DeliveryPlan::Arrived(DeliveryUnit unit) {
  unkept_.push_back(std::move(unit));
  arrived_ = true;
}

void DeliveryPlan::Stop() { stopped_ = true; }

void DeliveryPlan::Wake(qint64 now) {
  // A new arrival or a stop overrides the retry time; otherwise a refused unit waits until
  // keepAgainMs_.
  keepDue_ = !unkept_.empty() && (arrived_ || stopped_ || now >= keepAgainMs_);
  arrived_ = false;
  phase_ = Phase::Keeping;
}

DeliveryStep DeliveryPlan::Next(qint64 now) {
  if (change_) {
    DeliveryStep step = std::move(*change_);
    // A moved-from optional still holds a value, so without the reset the step would be handed out
    // again.
    change_.reset();
    return step;
  }
  if (phase_ == Phase::Keeping) {
    // The unit is copied and stays at the front until Kept() reports success, so a refusal loses
    // nothing.
    if (keepDue_ && !unkept_.empty()) return {DeliveryAction::Keep, unkept_.front(), {}, -1};
    phase_ = Phase::Sending;
    cursor_ = chains_.begin();
  }
  for (; phase_ == Phase::Sending && !stopped_ && cursor_ != chains_.end(); ++cursor_) {
    auto& chain = cursor_->second;
    if (chain.empty()) continue;
    const OutgoingMessage& m = chain.front();
    if (now - m.createdMs > times_.giveUpAfter.count()) {
      lines_.push_back(QString("message dropped after %1 hours without delivery (%2): %3")
                           .arg(times_.giveUpAfter.count() / 3'600'000.0)
                           .arg(m.channel, m.subject));
      // The step copies the message before pop_front() destroys it. The cursor stays, so the next
      // call looks at the new front of the same chain.
      DeliveryStep step{DeliveryAction::Forget, {}, m, -1};
      chain.pop_front();
      return step;
    }
    if (m.nextTryMs > now) continue;  // the rest of the chain waits behind it
    return {DeliveryAction::Send, {}, m, -1};
  }
  return EndRound();
}

DeliveryStep DeliveryPlan::EndRound() {
  phase_ = Phase::Done;
  qint64 until = -1;
  // -1 stands for no time yet: after 5000 and then 3000, until is 3000.
  const auto sooner = [&until](qint64 t) { until = until < 0 ? t : std::min(until, t); };
  // Only the front of a chain sets its wake time. The added millisecond matches the strict
  // comparison in Next(): exactly giveUpAfter old is not yet too old.
  for (const auto& [channel, chain] : chains_)
    if (!chain.empty())
      sooner(std::min(chain.front().nextTryMs, chain.front().createdMs + times_.giveUpAfter.count() + 1));
  if (!unkept_.empty()) sooner(keepAgainMs_);
  for (auto& [channel, reason] : reason_) {
    const auto chain = chains_.find(channel);
    if (chain == chains_.end() || chain->second.empty()) reason.clear();  // nothing waits on that way any more
  }
  return {DeliveryAction::Wait, {}, {}, until};
}

void DeliveryPlan::Kept(bool kept, const QString& error, qint64 now) {
  if (!kept) {
    // Ends keeping for this round, so Next() goes on to sending what is already archived.
    keepDue_ = false;
    keepProblem_ = error;
    ArchiveFailed(error + "; the messages wait in memory and are stored again");
    keepAgainMs_ = now + times_.storeRetry.count();
    return;
  }
  for (OutgoingMessage& m : unkept_.front().rows) chains_[m.channel].push_back(std::move(m));
  unkept_.pop_front();
  if (!unkept_.empty()) return;
  if (!keepProblem_.isEmpty()) lines_.push_back("messages to the owner: the archive keeps them again");
  keepProblem_.clear();
  // Once cleared, the same archive error is reported again if it returns.
  archiveSaid_.clear();
}

void DeliveryPlan::Sent(const std::string& reason, qint64 now) {
  const QString& channel = cursor_->first;
  std::string& last = reason_[channel];
  OutgoingMessage& m = cursor_->second.front();
  if (reason.empty()) {
    if (!last.empty()) lines_.push_back(QString("messages to the owner: %1 delivered again").arg(channel));
    last.clear();
    // The cursor stays on this chain, so its next message can go out in the same round.
    change_ = DeliveryStep{DeliveryAction::Forget, {}, m, -1};
    cursor_->second.pop_front();
    return;
  }
  if (reason != last) lines_.push_back(QString::fromStdString(reason) + "; the message waits and is tried again");
  last = reason;
  ++m.attempts;
  // With the defaults the waits are 1, 2, 4 minutes and so on; the seventh would be 64 and is cut
  // to 60. Limiting the shift to 20 keeps the value within 64 bits.
  const qint64 delay =
      std::min<qint64>(times_.retryFirst.count() << std::min(m.attempts - 1, 20), times_.retryMost.count());
  m.nextTryMs = now + delay;
  change_ = DeliveryStep{DeliveryAction::Postpone, {}, m, -1};
  ++cursor_;  // the rest of the chain waits behind it
}

void DeliveryPlan::ArchiveFailed(const QString& error) {
  if (error == archiveSaid_) return;
  archiveSaid_ = error;
  lines_.push_back("messages to the owner: the archive cannot keep them (" + error + ")");
}

int DeliveryPlan::Waiting() const {
  int waiting = 0;
  for (const auto& [channel, chain] : chains_) waiting += int(chain.size());
  for (const DeliveryUnit& u : unkept_) waiting += int(u.rows.size());
  return waiting;
}

std::string DeliveryPlan::Problem() const {
  if (!keepProblem_.isEmpty()) return "messages cannot be stored in the archive: " + keepProblem_.toStdString();
  std::string all;
  for (const auto& [channel, reason] : reason_)
    if (!reason.empty()) all += (all.empty() ? "" : "; ") + reason;
  return all;
}

std::vector<QString> DeliveryPlan::TakeLines() {
  std::vector<QString> lines;
  lines.swap(lines_);
  return lines;
}
