#pragma once
// The archive as the web view reads it: CSV exports and past days' images,
// each asked for on a thread of its own with its own read-only connection,
// so a slow or unreachable database never holds the service's minute cycle.
// Results come back on the caller's thread.

#include <QDate>
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ArchiveStore.h"

struct ArchiveAnswer {
  enum Outcome { Found, NotFound, Failed };
  Outcome outcome = Failed;
  QString error;  // NotFound, Failed: why
};

class WebArchive final : public QObject {
 public:
  WebArchive(QString target, QString plant, QObject* parent = nullptr);
  ~WebArchive() override;

  // The CSV quorvan-archive prints for the query.
  void ExportCsv(const CsvQuery& query, std::function<void(ArchiveAnswer, std::string csv)> done);
  // The image of a past day; NotFound when nothing of it is kept.
  void RebuildDay(const QDate& day, std::function<void(ArchiveAnswer, PlantDataImage image)> done);

 private:
  // Runs on the reading thread: opens the store when needed.
  ArchiveStore* Store(QString* error);
  template <class Result>
  void Run(std::function<Result()> job, std::function<void(Result)> done);

  QString target_, plant_;
  QThread thread_;
  QObject* worker_;                     // lives on thread_
  std::unique_ptr<ArchiveStore> store_; // used on thread_ only
};
