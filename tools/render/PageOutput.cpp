#include "PageOutput.h"

#include <QDir>
#include <QFontDatabase>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>

#include "CanvasTrace.h"
#include "ChartPage.h"
#include "FontConfiguration.h"
#include "PageExport.h"
#include "PerformancePages.h"
#include "ViewTable.h"

PageFileQueue::PageFileQueue() : worker_([this] { Work(false, SIZE_MAX); }) {}

PageFileQueue::~PageFileQueue() { Finish(); }

void PageFileQueue::Add(const QImage& page, const QString& path) {
  bool behind = false;
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back({added_++, page, path});
    behind = jobs_.size() > kMostWaiting;
  }
  wake_.notify_one();
  // Drawing runs ahead of encoding: the caller encodes one page itself, so
  // the pictures in flight, and the memory they hold, stay few.
  if (behind) Work(true, 1);
}

// Takes jobs until the queue is closed and empty (the worker) or just empty
// (a helping caller), at most `most` of them.
void PageFileQueue::Work(bool untilEmpty, std::size_t most) {
  for (std::size_t done = 0; done < most; ++done) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      if (!untilEmpty) wake_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      SavePagePng(job.page, job.path);
    } catch (const std::exception& e) {
      const std::lock_guard lock(mutex_);
      errors_.emplace_back(job.index, e.what());
    }
  }
}

std::vector<std::string> PageFileQueue::Finish() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_.notify_all();
  Work(true, SIZE_MAX);
  if (worker_.joinable()) worker_.join();
  std::sort(errors_.begin(), errors_.end());
  std::vector<std::string> texts;
  for (auto& [index, text] : errors_) texts.push_back(std::move(text));
  errors_.clear();
  return texts;
}

StartUpWarmUp::StartUpWarmUp(const std::string& folder) {
  threads_.emplace_back([this] {
    LoadFontConfiguration();
    configuring_.set_value();
    QFontDatabase::families();
  });
  threads_.emplace_back([folder] {
    for (const char* bitmap : {kBitmapCharts, kBitmapTables}) PreloadPicture(folder + bitmap);
  });
}

StartUpWarmUp::~StartUpWarmUp() {
  for (std::thread& thread : threads_) thread.join();
}

namespace {
int Fail(const std::string& message) {
  std::cerr << "quorvan-render: " << message << "\n";
  return 1;
}

QString OutputPath(const RenderOptions& o, int viewId) {
  if (o.out) return QString::fromStdString(*o.out);
  char name[32];
  std::snprintf(name, sizeof name, "view-%02d.png", viewId);
  return QDir(QString::fromStdString(*o.outDir)).filePath(QString::fromLatin1(name));
}

// Draws pages through draw(take) and writes each handed to take(path, page):
// as PNG when a path is given, into the PDF with --pdf; records the trace.
int OutputPages(const RenderOptions& options,
                const std::function<void(const std::function<void(const QString& path, const QImage& page)>&)>& draw) {
  if (options.outDir && !QDir().mkpath(QString::fromStdString(*options.outDir)))
    return Fail("cannot create folder \"" + *options.outDir + "\"");

  // Recording costs a record per canvas operation: only on request.
  CanvasTrace trace;
  auto recording = options.trace ? std::make_unique<TraceRecording>(trace) : nullptr;

  PageFileQueue files;
  std::vector<QImage> pdfPages;
  int status = 0;
  try {
    draw([&](const QString& path, const QImage& page) {
      if (!path.isEmpty()) files.Add(page, path);
      if (options.pdf) pdfPages.push_back(page);
    });
  } catch (const std::exception& e) {
    status = Fail(e.what());
  }
  recording.reset();
  if (options.pdf && status == 0) {
    try {
      SavePagesPdf(pdfPages, QString::fromStdString(*options.pdf));
    } catch (const std::exception& e) {
      status = Fail(e.what());
    }
  }
  for (const std::string& error : files.Finish()) status = Fail(error);
  if (options.trace) {
    std::ofstream out(*options.trace, std::ios::binary);
    out << trace.ToJsonLines();
    if (!out) status = Fail("cannot write trace \"" + *options.trace + "\"");
  }
  return status;
}
}  // namespace

int RenderPages(const RenderOptions& options) {
  const bool png = options.out || options.outDir;
  return OutputPages(options, [&](const auto& take) {
    DrawPages(options.views, [&](int viewId, const QImage& page) {
      take(png ? OutputPath(options, viewId) : QString(), page);
      // No page is drawn twice here: letting go of the picture gives its
      // memory back, once encoded, for drawing a later page.
      FindView(viewId)->image->Bitmap = QImage();
    });
  });
}

int RenderPerformancePages(const RenderOptions& options, const PerformancePageData& data) {
  return OutputPages(options, [&](const auto& take) {
    int n = 0;
    for (const PerformancePage page : kPerformancePages) {
      const QString name = QStringLiteral("performance-%1.png").arg(++n);
      take(options.outDir ? QDir(QString::fromStdString(*options.outDir)).filePath(name) : QString(),
           DrawPerformancePage(data, page));
    }
  });
}
