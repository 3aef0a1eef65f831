#pragma once
// The one asynchronous archive reader: requests queue to a thread of its own
// with its own read-only connection, and results come back as events on the
// caller's thread, so a slow or unreachable database never holds a window,
// the web view or the minute cycle.

#include <QDate>
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveStore.h"

struct ArchiveAnswer {
  enum Outcome { Found, NotFound, Failed };
  Outcome outcome = Failed;
  QString error;  // NotFound, Failed: why
};

// The line a person reads when a read failed: "Das Archiv kann nicht gelesen
// werden: <why>", without saying it twice where the reason already does.
QString CannotReadArchiveText(const QString& why);

class ArchiveReader final : public QObject {
 public:
  ArchiveReader(QString target, QString plant, QObject* parent = nullptr);
  ~ArchiveReader() override;

  // The CSV quorvan-archive prints for the query.
  void ExportCsv(const CsvQuery& query, std::function<void(ArchiveAnswer, std::string csv)> done);
  // The image of a past day; NotFound when nothing of it is kept.
  void RebuildDay(const QDate& day, std::function<void(ArchiveAnswer, PlantDataImage image)> done);
  // The newest archived day of the plant (none when nothing is archived).
  void NewestDay(std::function<void(ArchiveAnswer, std::optional<QDate>)> done);
  // The days from..to with archived data.
  void DaysWithData(const QDate& from, const QDate& to, std::function<void(ArchiveAnswer, std::vector<QDate>)> done);
  // Any other read (the performance figures): job runs on the reading thread
  // with the store (null when it cannot be opened, *error saying why) and
  // returns what to run back on the caller's thread. A job that leaves *error
  // set over an open store has the connection opened anew next time.
  void Query(std::function<std::function<void()>(ArchiveStore* store, const QString& plant, QString* error)> job);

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
