/*
 * Puts a filter in front of the current Qt message handler that drops the driver's noise and
 * passes everything else on.
 */
#include "DriverMessages.h"

#include <QtGlobal>

namespace {
QtMessageHandler previous = nullptr;

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (IsArchiveDriverNoise(message)) return;
  if (previous) previous(type, context, message);
}
}  // namespace

bool IsArchiveDriverNoise(const QString& message) {
  return message.contains(QLatin1String("Unable to free statement"));
}

void QuietArchiveDriverMessages() {
  // The static runs the installation once; a second one would store Filter as its own predecessor
  // and make it call itself endlessly.
  static const bool installed = [] {
    previous = qInstallMessageHandler(Filter);
    return true;
  }();
  (void)installed;
}
