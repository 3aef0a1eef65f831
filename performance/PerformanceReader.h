#pragma once
// The performance pages' data read through the archive's one asynchronous
// reader, so the window, the web view and the service's cycle never wait on
// the database. The answer comes back on the caller's thread.

#include <QString>
#include <functional>
#include <optional>

#include "PerformancePageRead.h"

class ArchiveReader;

using PerformancePagesDone = std::function<void(std::optional<PerformancePageData> data, QString error)>;
void ReadPerformancePagesLater(ArchiveReader& reader, const PerformanceChoice& choice, PerformancePagesDone done);
