#pragma once
// The renderer's output: draws the chosen views on the main thread (the views
// share global state) while their PNG files are encoded and written on a
// worker thread; the main thread encodes too when drawing runs ahead, and once
// drawing is done. With
// --pdf the pages also go into one PDF, with --trace the drawing into a trace.

#include <QImage>
#include <QString>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RenderOptions.h"

// PNG files to encode and write, in the order added, on one worker thread and
// on the calling thread whenever more than one page waits, and from Finish() on.
class PageFileQueue final {
 public:
  PageFileQueue();
  ~PageFileQueue();
  PageFileQueue(const PageFileQueue&) = delete;
  PageFileQueue& operator=(const PageFileQueue&) = delete;

  void Add(const QImage& page, const QString& path);
  // Encodes what is left together with the worker and waits for it; the
  // errors, in the order the pages were added.
  std::vector<std::string> Finish();

 private:
  struct Job {
    std::size_t index;
    QImage page;
    QString path;
  };
  static constexpr std::size_t kMostWaiting = 1;  // pages queued beyond the one being encoded
  void Work(bool untilEmpty, std::size_t most);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<std::pair<std::size_t, std::string>> errors_;
  std::size_t added_ = 0;
  bool closed_ = false;
  std::thread worker_;
};

// Start-up work off the main thread while it loads data, on two threads side
// by side: one loads fontconfig's configuration and fills Qt's font database
// (most of a first text's cost; Qt guards the database with a lock of its
// own), the other decodes the pages' background bitmaps from `folder`, the
// first page's first. The first page then finds both ready. Waits for the
// threads when it ends.
class StartUpWarmUp final {
 public:
  explicit StartUpWarmUp(const std::string& folder);
  ~StartUpWarmUp();
  StartUpWarmUp(const StartUpWarmUp&) = delete;
  StartUpWarmUp& operator=(const StartUpWarmUp&) = delete;

  // Returns once fontconfig's configuration is in place: call it before the
  // first text is drawn, so that nothing sets fontconfig up in its own way first.
  void AwaitFontConfiguration() const { fontsConfigured_.wait(); }

 private:
  std::promise<void> configuring_;
  std::shared_future<void> fontsConfigured_ = configuring_.get_future().share();
  std::vector<std::thread> threads_;
};

// Draws the options' views and writes their files; prints each error on stderr.
// Returns the exit status: 0 all written, 1 a drawing or a file failed.
int RenderPages(const RenderOptions& options);

struct PerformancePageData;
// The four performance pages of `data` as performance-1.png .. -4.png in
// --out-dir and/or into --pdf; the exit status as above.
int RenderPerformancePages(const RenderOptions& options, const PerformancePageData& data);
