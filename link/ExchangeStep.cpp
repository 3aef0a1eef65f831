/*
 * Maps one event of a pending request to the next step and keeps no state: failures are settled by
 * their kind alone, a datagram first by its sender and then by its decode outcome.
 */
#include "ExchangeStep.h"

StepDecision DecideStep(LinkEventKind kind, bool fromLogger, DecodeOutcome decoded, int resendsMade) {
  switch (kind) {
    case LinkEventKind::TimeOut: return {StepAction::Finish, ExchangeResult::NoAnswer, false};
    case LinkEventKind::SendError: return {StepAction::Finish, ExchangeResult::NoAnswer, true};
    case LinkEventKind::SocketError: return {StepAction::Finish, ExchangeResult::ReceiveFailed, true};
    case LinkEventKind::Datagram: break;
  }
  // Tested before decoded is looked at, so a stranger's datagram can neither finish the exchange
  // nor cause a resend.
  if (!fromLogger) return {StepAction::KeepWaiting, ExchangeResult::NoAnswer, false};
  switch (decoded) {
    case DecodeOutcome::Stored: return {StepAction::Finish, ExchangeResult::Stored, false};
    case DecodeOutcome::Ignored: return {StepAction::Finish, ExchangeResult::Ignored, false};
    case DecodeOutcome::Rejected:
      // With kMaxResends at 3, counts 0, 1 and 2 send again and a count of 3 finishes as Rejected.
      if (resendsMade < kMaxResends) return {StepAction::SendAgain, ExchangeResult::Rejected, false};
      return {StepAction::Finish, ExchangeResult::Rejected, false};
  }
  return {StepAction::Finish, ExchangeResult::Ignored, false};
}
