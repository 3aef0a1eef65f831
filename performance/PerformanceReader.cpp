#include "PerformanceReader.h"

#include <utility>

#include "ArchiveStore.h"

PerformanceReader::PerformanceReader(QString target, QString plant, QObject* parent)
    : QObject(parent), target_(std::move(target)), plant_(std::move(plant)), worker_(new QObject) {
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
}

PerformanceReader::~PerformanceReader() {
  // The connection is closed on the thread that opened it.
  QMetaObject::invokeMethod(worker_, [this] { store_.reset(); }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

void PerformanceReader::Run(std::function<void(ArchiveStore*, const QString&, const QString&)> job) {
  QMetaObject::invokeMethod(worker_, [this, job = std::move(job)] {
    QString error;
    if (!store_) store_ = ArchiveStore::Open(target_, true, &error);
    job(store_.get(), plant_, error);
  }, Qt::QueuedConnection);
}

void PerformanceReader::Read(const PerformanceChoice& choice, Done done) {
  Run([this, choice, done = std::move(done)](ArchiveStore* store, const QString& plant, const QString& openError) {
    QString error = openError;
    std::optional<PerformancePageData> data;
    if (store) {
      data = ReadPerformancePages(*store, plant, choice, &error);
      if (!data) store_.reset();  // a broken connection is opened anew next time
    }
    auto shared = std::make_shared<std::optional<PerformancePageData>>(std::move(data));
    QMetaObject::invokeMethod(this, [done, shared, error] { done(std::move(*shared), error); }, Qt::QueuedConnection);
  });
}
