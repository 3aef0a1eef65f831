#pragma once
// The plant's problems by name: the key the alerts are archived under and the
// German sentence that names a raised problem or its all-clear. The service's
// messages and the window's problem line say the same words.

#include <optional>
#include <string>

#include "LoggerSilence.h"

// Which problem a message is about; its key is the one the alerts archive uses.
struct ProblemId {
  enum class Kind { Logger, Inverter, Performance };
  Kind kind = Kind::Logger;
  int inverter = 0;  // 1..48 for Kind::Inverter

  static ProblemId Logger() { return {Kind::Logger, 0}; }
  static ProblemId Inverter(int k) { return {Kind::Inverter, k}; }
  static ProblemId Performance() { return {Kind::Performance, 0}; }
  // "logger", "inverter_<k>", "performance"; nullopt for any other text.
  static std::optional<ProblemId> FromKey(const std::string& key);
  std::string Key() const;
  bool operator==(const ProblemId&) const = default;
};

// The sentence of a raised problem, or its all-clear; a raised logger problem
// says which kind of silence it is.
std::string ProblemText(const ProblemId& id, bool problem, LoggerSilence silence = LoggerSilence::Silent);
