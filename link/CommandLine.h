#pragma once
// What reading a program's command line comes to, the same for every
// program: run with the options, or end at once with the help, the version
// or the reason the arguments are refused.

#include <QString>
#include <stdexcept>

enum class ParseOutcome { Run, Help, Version, Error };

template <class Options>
struct ParsedOptions {
  ParseOutcome outcome = ParseOutcome::Run;
  Options options;  // Run
  QString text;     // Help: the usage; Version: "program 1.0"; Error: what is wrong, one line
};

// Runs `parse(outcome)`, a reader that sets the outcome and throws
// std::invalid_argument for a refused argument; help and version get
// `usage` and `version` as their texts.
template <class Options, class Parse>
ParsedOptions<Options> ParsedBy(Parse parse, const QString& usage, const QString& version) {
  ParsedOptions<Options> result;
  try {
    result.options = parse(result.outcome);
  } catch (const std::invalid_argument& e) {
    result.outcome = ParseOutcome::Error;
    result.text = QString::fromUtf8(e.what());
    return result;
  }
  if (result.outcome == ParseOutcome::Help) result.text = usage;
  if (result.outcome == ParseOutcome::Version) result.text = version;
  return result;
}

// How a program ends when its command line says not to run.
struct CommandLineEnd {
  int status = 0;
  bool toStderr = false;
  QString text;
};

// Help and version go to stdout with status 0. An error goes to stderr with
// status 2 as "program: reason", then `afterError` (the usage, or where to
// find it).
CommandLineEnd EndOfCommandLine(const QString& program, ParseOutcome outcome, const QString& text,
                                const QString& afterError);

template <class Options>
CommandLineEnd EndOfCommandLine(const QString& program, const ParsedOptions<Options>& parsed,
                                const QString& afterError) {
  return EndOfCommandLine(program, parsed.outcome, parsed.text, afterError);
}

// Prints the end and gives its status.
int PrintCommandLineEnd(const CommandLineEnd& end);
