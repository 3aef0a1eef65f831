#pragma once
// Qt's PostgreSQL driver prints "Unable to free statement" for each statement
// it gives up while the server is away: during an outage that floods stderr
// with nothing the archive's own problem line does not already say. The
// programs that archive install this filter once at start; every other
// message goes on to the handler that was there before.

#include <QString>

// Whether a Qt message is that driver's noise.
bool IsArchiveDriverNoise(const QString& message);
void QuietArchiveDriverMessages();
