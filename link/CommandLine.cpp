/*
 * Turns the outcome of reading the arguments into a text, a stream and an exit status, then prints
 * it.
 */
#include "CommandLine.h"

#include <cstdio>

namespace {
QString WithLineEnd(QString text) {
  // Empty stays empty, so an error without afterError gets no blank line after its reason.
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  return text;
}
}  // namespace

CommandLineEnd EndOfCommandLine(const QString& program, ParseOutcome outcome, const QString& text,
                                const QString& afterError) {
  if (outcome == ParseOutcome::Error)
    return {2, true, program + QStringLiteral(": ") + WithLineEnd(text) + WithLineEnd(afterError)};
  return {0, false, WithLineEnd(text)};
}

int PrintCommandLineEnd(const CommandLineEnd& end) {
  std::FILE* stream = end.toStderr ? stderr : stdout;
  std::fputs(end.text.toUtf8().constData(), stream);
  std::fflush(stream);
  return end.status;
}
