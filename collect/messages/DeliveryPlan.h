#pragma once
// What the delivery thread does next with the owner's messages, as pure
// rules over ms since 1970 (wall time, like the next tries the archive
// keeps). The thread carries each step out (archive, mail or push server)
// and feeds back what happened; the plan does no I/O.
// - The thread works in rounds: it wakes (a message arrived, a wait ended,
//   the service stops), carries out steps until told to wait, and sleeps.
// - A round first keeps the messages the archive has not taken yet, oldest
//   first. One refused holds the rest: they wait in memory and are kept again
//   after storeRetry, or at once when another message arrives or on stopping.
// - Then each way of delivery in turn ("mail" before "push"): its oldest
//   message goes first. One older than giveUpAfter is given up with a line;
//   one not due yet, or one that just failed, holds the rest of its chain until
//   the next round, so each chain arrives in the order it was made. A failure
//   backs off retryFirst, doubling up to retryMost.
// - Delivered or given up: forgotten by the archive; failed: its attempts and
//   next try written there.
// - Each failure reason is said once, and again only after it changed; a
//   chain that works again is said so. The archive's failures likewise.
// - Once stopping, messages are only kept, never sent or given up.

#include <QString>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NotifyPause.h"
#include "OutgoingMessages.h"

// One message as made: a row for each way of delivery, and what it tells of
// its problem (archived with it, never before).
struct DeliveryUnit {
  std::vector<OutgoingMessage> rows;
  std::optional<std::pair<std::string, ReportedProblem>> told;
};

struct DeliveryTimes {
  std::chrono::milliseconds retryFirst{60'000};
  std::chrono::milliseconds retryMost{3'600'000};
  std::chrono::milliseconds giveUpAfter{24 * 3'600'000};
  std::chrono::milliseconds storeRetry{10'000};
};

enum class DeliveryAction {
  Keep,      // keep `unit` in the archive, then Kept()
  Send,      // one attempt for `message`, then Sent()
  Forget,    // remove `message` from the archive: delivered or given up
  Postpone,  // write `message`'s attempts and next try to the archive
  Wait,      // the round is over: sleep until `until` (-1: until a message arrives)
};

struct DeliveryStep {
  DeliveryAction action = DeliveryAction::Wait;
  DeliveryUnit unit;
  OutgoingMessage message;
  qint64 until = -1;
};

class DeliveryPlan final {
 public:
  // `stored`: what waits in the archive from earlier runs, oldest first.
  DeliveryPlan(DeliveryTimes times, std::vector<OutgoingMessage> stored);

  // A message was made (between rounds).
  void Arrived(DeliveryUnit unit);
  // The service is ending: send nothing more, keep what waits at once.
  void Stop();
  // A round begins.
  void Wake(qint64 now);
  // What to do now; Wait ends the round.
  DeliveryStep Next(qint64 now);
  // The outcome of Keep: refused with `error` when not kept.
  void Kept(bool kept, const QString& error, qint64 now);
  // The outcome of Send: empty when accepted, else the reason.
  void Sent(const std::string& reason, qint64 now);
  // A Forget or Postpone the archive refused.
  void ArchiveFailed(const QString& error);

  // Messages not yet accepted, a row for each way of delivery.
  int Waiting() const;
  // Why messages wait: the archive's refusal, else each way's latest reason; empty when none.
  std::string Problem() const;
  // The lines for the operator since the last call.
  std::vector<QString> TakeLines();

 private:
  using Chains = std::map<QString, std::deque<OutgoingMessage>>;
  enum class Phase { Keeping, Sending, Done };
  DeliveryStep EndRound();

  DeliveryTimes times_;
  std::deque<DeliveryUnit> unkept_;  // not yet in the archive, oldest first
  Chains chains_;                    // per way of delivery, oldest first
  std::map<QString, std::string> reason_;  // per way of delivery, the latest failure
  Phase phase_ = Phase::Done;
  Chains::iterator cursor_{};  // the chain being sent
  bool keepDue_ = false;
  bool arrived_ = false;  // since the last round
  bool stopped_ = false;
  std::optional<DeliveryStep> change_;  // an archive change to carry out first
  QString keepProblem_;  // the archive's latest refusal while messages wait for it
  qint64 keepAgainMs_ = 0;
  QString archiveSaid_;
  std::vector<QString> lines_;
};
