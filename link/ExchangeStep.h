#pragma once
// What a pending exchange does with the next thing that happens to it: the
// decision of the event-driven exchange, apart from sockets and timers.
//
// A request is out; then a datagram, the time-out or a socket error arrives.
// A datagram from the logger has been decoded by then (its outcome is given);
// one from anybody else is not the logger's and changes nothing.

#include "LinkFrames.h"

enum class ExchangeResult { NoAnswer, Stored, Ignored, Rejected, ReceiveFailed };

enum class LinkEventKind {
  Datagram,     // a datagram arrived
  TimeOut,      // no reply within kReplyTimeoutMs
  SocketError,  // the socket reported a failure (an unreachable port, ...)
  SendError,    // the request could not be sent (no such host, no route)
};

enum class StepAction { KeepWaiting, SendAgain, Finish };

struct StepDecision {
  StepAction action = StepAction::KeepWaiting;
  ExchangeResult result = ExchangeResult::NoAnswer;  // when finished
  bool connectionFailed = false;                     // ConnectionFailed is to run
  bool operator==(const StepDecision&) const = default;
};

// resendsMade: requests already sent again after bad replies in this exchange.
StepDecision DecideStep(LinkEventKind kind, bool fromLogger, DecodeOutcome decoded, int resendsMade);
