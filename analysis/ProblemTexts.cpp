/*
 * Translates between a problem and its archive key, and words the German sentence for it. FromKey
 * accepts just the spellings that Key writes, so a key that parses comes back from Key unchanged.
 */
#include "ProblemTexts.h"

#include "PerformanceFigures.h"

std::optional<ProblemId> ProblemId::FromKey(const std::string& key) {
  if (key == "logger") return Logger();
  if (key == "performance") return Performance();
  const std::string prefix = "inverter_";
  // Leaves one or two characters after the prefix, so k stays at 99 or below and cannot overflow
  // in the loop.
  if (key.rfind(prefix, 0) != 0 || key.size() == prefix.size() || key.size() > prefix.size() + 2) return std::nullopt;
  int k = 0;
  for (char c : key.substr(prefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    k = k * 10 + (c - '0');
  }
  // A leading zero is refused so that each inverter has one key: "inverter_07" would give k = 7,
  // which Key writes as "inverter_7".
  if (k < 1 || k > 48 || key[prefix.size()] == '0') return std::nullopt;
  return Inverter(k);
}

std::string ProblemId::Key() const {
  switch (kind) {
    case Kind::Logger: return "logger";
    case Kind::Inverter: return "inverter_" + std::to_string(inverter);
    case Kind::Performance: return "performance";
  }
  return {};
}

std::string ProblemText(const ProblemId& id, bool problem, LoggerSilence silence) {
  switch (id.kind) {
    case ProblemId::Kind::Logger:
      if (!problem) return "Datenlogger wieder in Ordnung";
      // A raised flag is never "answering"; should it come so, it is the plain silence.
      return silence == LoggerSilence::Answering ? LoggerSilenceText(LoggerSilence::Silent) : LoggerSilenceText(silence);
    case ProblemId::Kind::Inverter: {
      const std::string name = "Wechselrichter " + std::to_string(id.inverter);
      return problem ? name + " liefert deutlich weniger als die anderen" : name + " wieder in Ordnung";
    }
    case ProblemId::Kind::Performance: return problem ? kPlantProblemText : "Anlage wieder in Ordnung";
  }
  return {};
}
