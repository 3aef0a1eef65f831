#include "ArchiveWriter.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "ArchiveStore.h"
#include "RecordMap.h"

namespace {
constexpr int kRetryMs = 10000;             // a failed write is tried again at least this often
constexpr std::size_t kPendingRows = 500000;  // about a week of minute cycles; the oldest go first
constexpr int kFinalFlushMs = 5000;
}  // namespace

struct ArchiveWriter::Impl {
  ArchiveWriter* owner = nullptr;
  QString target, plant;
  mutable std::mutex mutex;
  std::condition_variable wake, settled;
  RecordMap pending;
  bool woken = false, stop = false, failing = false;
  unsigned long long submitted = 0, handled = 0;
  std::size_t writing = 0;  // rows of the batch being written
  std::thread worker;

  void Run();
  // Puts a batch that could not be written back, under the rows that came meanwhile; returns locked.
  void KeepForLater(RecordMap& batch, std::unique_lock<std::mutex>& lock);
  void Post(bool problem, const QString& text) {
    ArchiveWriter* w = owner;
    QMetaObject::invokeMethod(
        w, [w, problem, text] { problem ? emit w->problem(text) : emit w->recovered(); }, Qt::QueuedConnection);
  }
};

void ArchiveWriter::Impl::KeepForLater(RecordMap& batch, std::unique_lock<std::mutex>& lock) {
  // Rows submitted meanwhile are newer: they go over the failed batch. The
  // merging runs unlocked, so Submit never waits for it.
  for (;;) {
    lock.lock();
    if (pending.empty()) {
      pending = std::move(batch);
      return;
    }
    RecordMap newer = std::move(pending);
    pending.Clear();
    lock.unlock();
    batch.Add(newer.Rows());
    batch.DropOldest(kPendingRows);
  }
}

void ArchiveWriter::Impl::Run() {
  std::unique_ptr<ArchiveStore> store;
  std::unique_lock lock(mutex);
  for (;;) {
    const auto ready = [this] { return woken || stop; };
    if (failing)
      wake.wait_for(lock, std::chrono::milliseconds(kRetryMs), ready);
    else
      wake.wait(lock, ready);
    woken = false;
    const bool last = stop;
    if (!pending.empty()) {
      // The rows are taken over at once; building and writing them runs unlocked.
      RecordMap batch = std::move(pending);
      pending.Clear();
      const unsigned long long upTo = submitted;
      writing = batch.size();
      lock.unlock();
      QString error;
      if (!store) store = ArchiveStore::Open(target, false, &error);
      const bool ok = store && store->Write(plant, batch.Rows(), &error);
      if (ok) {
        lock.lock();
        writing = 0;
        if (failing) Post(false, {});
        failing = false;
      } else {
        store.reset();  // open afresh next time: the file or server may be back
        KeepForLater(batch, lock);
        writing = 0;
        if (!failing) Post(true, QStringLiteral("Archiv kann nicht geschrieben werden: %1").arg(error));
        failing = true;
      }
      handled = upTo;
      settled.notify_all();
    } else {
      handled = submitted;
      settled.notify_all();
    }
    if (last) break;
  }
  lock.unlock();
  store.reset();
}

ArchiveWriter::ArchiveWriter(QString target, QString plant, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  impl_->target = std::move(target);
  impl_->plant = std::move(plant);
  impl_->worker = std::thread([impl = impl_.get()] { impl->Run(); });
}

ArchiveWriter::~ArchiveWriter() {
  Flush(kFinalFlushMs);
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stop = true;
  }
  impl_->wake.notify_all();
  impl_->worker.join();
}

void ArchiveWriter::Submit(ArchiveRecords records) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->pending.Add(records);
    impl_->pending.DropOldest(kPendingRows);
    ++impl_->submitted;
    impl_->woken = true;
  }
  impl_->wake.notify_one();
}

std::size_t ArchiveWriter::WaitingRows() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pending.size() + impl_->writing;
}

bool ArchiveWriter::Flush(int timeoutMs) {
  std::unique_lock lock(impl_->mutex);
  const unsigned long long target = impl_->submitted;
  return impl_->settled.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return impl_->handled >= target; }) &&
         impl_->pending.empty();
}
