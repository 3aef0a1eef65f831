/*
 * Runs archive reads on a thread of its own and brings the answers back. Each request gives Run a
 * job and a done: the job is queued to worker_, which lives on thread_, and done is queued back to
 * the reader's own thread with the result. Jobs run one after another, so they share store_
 * without a lock. Store opens it at the first job that needs it.
 */
#include "ArchiveReader.h"

#include <utility>

QString CannotReadArchiveText(const QString& why) {
  static const QString kCannotRead = QStringLiteral("Archiv kann nicht gelesen werden");
  // A reason "Archiv kann nicht gelesen werden: gesperrt" only gets "Das " in front.
  if (why.startsWith(kCannotRead)) return QStringLiteral("Das ") + why;
  return QStringLiteral("Das %1: %2").arg(kCannotRead, why);
}

ArchiveReader::ArchiveReader(QString target, QString plant, QObject* parent)
    : QObject(parent), target_(std::move(target)), plant_(std::move(plant)), worker_(new QObject) {
  // Works only because worker_ has no parent; calls queued to it now run in thread_.
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
}

// Waits for the jobs already queued, then closes the store and ends the thread. Answers still
// queued for this object are dropped with it, so their done is never called. Must not run on
// thread_, where the blocking call would wait for itself.
ArchiveReader::~ArchiveReader() {
  // The connection is closed on the thread that opened it.
  QMetaObject::invokeMethod(worker_, [this] { store_.reset(); }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

ArchiveStore* ArchiveReader::Store(QString* error) {
  // A failed open leaves store_ null, so the next request tries again.
  if (!store_) store_ = ArchiveStore::Open(target_, true, error);
  return store_.get();
}

template <class Result>
void ArchiveReader::Run(std::function<Result()> job, std::function<void(Result)> done) {
  QMetaObject::invokeMethod(worker_, [this, job = std::move(job), done = std::move(done)]() mutable {
    Result result = job();
    QMetaObject::invokeMethod(this, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
                              Qt::QueuedConnection);
  }, Qt::QueuedConnection);
}

void ArchiveReader::ExportCsv(const CsvQuery& query, std::function<void(ArchiveAnswer, std::string)> done) {
  using Result = std::pair<ArchiveAnswer, std::string>;
  Run<Result>(
      [this, query] {
        // Starts as Failed, so the early return needs only the error that Store has set.
        Result r;
        ArchiveStore* store = Store(&r.first.error);
        if (!store) return r;
        if (!store->HasPlant(plant_)) {
          r.first = {ArchiveAnswer::NotFound, QStringLiteral("no plant \"%1\" in the archive").arg(plant_)};
          return r;
        }
        if (store->ExportCsv(plant_, query, r.second, &r.first.error)) r.first.outcome = ArchiveAnswer::Found;
        else store_.reset();  // a broken connection is opened anew next time
        return r;
      },
      [done = std::move(done)](Result r) { done(std::move(r.first), std::move(r.second)); });
}

void ArchiveReader::RebuildDay(const QDate& day, std::function<void(ArchiveAnswer, PlantDataImage)> done) {
  using Result = std::pair<ArchiveAnswer, std::shared_ptr<PlantDataImage>>;
  Run<Result>(
      [this, day] {
        Result r;
        ArchiveStore* store = Store(&r.first.error);
        if (!store) return r;
        std::optional<PlantDataImage> image = store->RebuildDay(plant_, day, &r.first.error);
        if (image) {
          r.first.outcome = ArchiveAnswer::Found;
          // Kept behind a pointer, so moving the result between threads does not copy the image.
          r.second = std::make_shared<PlantDataImage>(*image);
        } else {
          r.first.outcome = ArchiveAnswer::NotFound;
        }
        return r;
      },
      [done = std::move(done)](Result r) { done(std::move(r.first), r.second ? *r.second : PlantDataImage{}); });
}

void ArchiveReader::NewestDay(std::function<void(ArchiveAnswer, std::optional<QDate>)> done) {
  using Result = std::pair<ArchiveAnswer, std::optional<QDate>>;
  Run<Result>(
      [this] {
        Result r;
        ArchiveStore* store = Store(&r.first.error);
        if (!store) return r;
        // Stays NotFound for a plant that is unknown or has no last day.
        r.first.outcome = ArchiveAnswer::NotFound;
        for (const ArchiveInfo::Plant& p : store->Info().plants)
          if (p.name == plant_ && p.last) {
            r.first.outcome = ArchiveAnswer::Found;
            r.second = *p.last;
          }
        return r;
      },
      [done = std::move(done)](Result r) { done(std::move(r.first), r.second); });
}

void ArchiveReader::DaysWithData(const QDate& from, const QDate& to,
                                 std::function<void(ArchiveAnswer, std::vector<QDate>)> done) {
  using Result = std::pair<ArchiveAnswer, std::vector<QDate>>;
  Run<Result>(
      [this, from, to] {
        Result r;
        ArchiveStore* store = Store(&r.first.error);
        if (!store) return r;
        // An empty list is Found too: the answer is that no day has data.
        r.first.outcome = ArchiveAnswer::Found;
        r.second = store->DaysWithData(plant_, from, to);
        return r;
      },
      [done = std::move(done)](Result r) { done(std::move(r.first), std::move(r.second)); });
}

void ArchiveReader::Query(std::function<std::function<void()>(ArchiveStore*, const QString&, QString*)> job) {
  Run<std::function<void()>>(
      [this, job = std::move(job)] {
        QString error;
        ArchiveStore* store = Store(&error);
        // The job is called even with a null store and must check for it. What it returns is run
        // on the reader's own thread.
        std::function<void()> then = job(store, plant_, &error);
        if (store && !error.isEmpty()) store_.reset();  // a broken connection is opened anew next time
        return then;
      },
      [](std::function<void()> then) {
        // Calling an empty std::function would throw.
        if (then) then();
      });
}
