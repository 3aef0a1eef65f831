#pragma once
// Reads performance pages' data on a thread of its own with its own
// read-only connection, so the window, the web view and the service's cycle
// never wait on the database. Answers come back on the thread that asked,
// in the order asked.

#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

#include "PerformancePageRead.h"

class ArchiveStore;

class PerformanceReader final : public QObject {
 public:
  using Done = std::function<void(std::optional<PerformancePageData> data, QString error)>;

  PerformanceReader(QString target, QString plant, QObject* parent = nullptr);
  ~PerformanceReader() override;
  PerformanceReader(const PerformanceReader&) = delete;
  PerformanceReader& operator=(const PerformanceReader&) = delete;

  void Read(const PerformanceChoice& choice, Done done);
  // Any read job on the reading thread's store; for figures beside the pages.
  void Run(std::function<void(ArchiveStore* store, const QString& plant, const QString& error)> job);

 private:
  QString target_, plant_;
  QThread thread_;
  QObject* worker_;                      // lives on thread_
  std::unique_ptr<ArchiveStore> store_;  // used on thread_ only
};
