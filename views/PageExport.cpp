/*
 * Draws views by id and writes the resulting images as PNG or PDF. Drawing runs each view under a
 * temporary copy of the controls and hands its bitmap to a callback; saving works on finished
 * images only and reports failure by throwing PageExportError.
 */
#include "PageExport.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include "CounterControls.h"
#include "ExportFile.h"
#include "PngWriter.h"
#include "ViewTable.h"

namespace {
constexpr double kPdfMarginMm = 10.0;
constexpr int kPdfResolution = 96;  // dots per inch: a page pixel is a screen pixel at 100 %

// Puts a copy of the current controls' ticks in place while it lives, so the
// views can show boxes and buttons without reaching the window's.
class DetachedControls {
 public:
  // Only the ticks are copied; box and button visibility start out hidden in the copy.
  DetachedControls() : previous_(&Controls()) {
    for (int k = 1; k <= kCounters; ++k) copy_.ticked[std::size_t(k - 1)] = previous_->CounterTicked(k);
    SetControls(&copy_);
  }
  // If the plain state was in use, nullptr is set again rather than its address, which brings back
  // the default. Runs on exceptions too, so a failed drawing cannot leave a dangling pointer
  // behind.
  ~DetachedControls() { SetControls(previous_ == &PlainControls() ? nullptr : previous_); }
  DetachedControls(const DetachedControls&) = delete;
  DetachedControls& operator=(const DetachedControls&) = delete;

 private:
  CounterControls* previous_;
  CounterControlState copy_;
};

QString CannotWrite(const QString& path, const QString& reason) {
  return QStringLiteral("cannot write \"%1\"").arg(path) + (reason.isEmpty() ? QString() : ": " + reason);
}
}  // namespace

void DrawPages(std::span<const int> viewIds, const std::function<void(int viewId, const QImage& page)>& take) {
  DetachedControls controls;
  for (const int id : viewIds) {
    const ViewEntry* view = FindView(id);
    // Pages before an unknown id have already been handed to `take` when this throws.
    if (!view || !view->draw) throw std::invalid_argument("there is no view " + std::to_string(id));
    view->draw();
    take(id, view->image->Bitmap);
  }
}

std::vector<QImage> DrawAllPages() {
  std::vector<int> ids;
  for (const ViewEntry& view : AllViews()) ids.push_back(view.viewId);
  std::vector<QImage> pages;
  DrawPages(ids, [&](int, const QImage& page) { pages.push_back(page); });
  return pages;
}

void SavePagePng(const QImage& page, const QString& path) {
  QString reason;
  if (!ExportFile::WriteAll(path, EncodePng(page), &reason))
    throw PageExportError(CannotWrite(path, reason).toStdString());
}

void SavePagesPdf(std::span<const QImage> pages, const QString& path) {
  if (pages.empty()) throw PageExportError(CannotWrite(path, QStringLiteral("no pages")).toStdString());
  ExportFile file(path);
  if (!file.Open()) throw PageExportError(CannotWrite(path, file.ErrorString()).toStdString());
  {
    // The inner block destroys painter and writer before the file position is checked and the file
    // is committed.
    QPdfWriter writer(&file.Device());
    writer.setCreator(QStringLiteral("quorvan-monitor"));
    writer.setResolution(kPdfResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(kPdfMarginMm, kPdfMarginMm, kPdfMarginMm, kPdfMarginMm),
                                     QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&writer)) {
      file.Cancel();
      throw PageExportError(CannotWrite(path, QString()).toStdString());
    }
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF area(writer.width(), writer.height());
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // begin() already opened the first page, so only later ones need a new one.
      if (i > 0) writer.newPage();
      // Fits the page into the printable area and centres it. A4 landscape less the margins is 277
      // x 190 mm, about 1047 x 718 dots; an 800 x 600 image would become about 957 x 718, with 45
      // dots free on either side.
      const QSizeF size = QSizeF(pages[i].size()).scaled(area, Qt::KeepAspectRatio);
      const QRectF target(QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
      painter.drawImage(target, pages[i]);
    }
    if (!painter.end()) {
      file.Cancel();
      throw PageExportError(CannotWrite(path, QString()).toStdString());
    }
  }
  // The writer reports no failure of the file itself: nothing written is one
  // (a device such as a pipe cannot tell; its write errors still show).
  if (!file.Device().isSequential() && file.Device().pos() <= 0) {
    file.Cancel();
    throw PageExportError(CannotWrite(path, QString()).toStdString());
  }
  if (!file.Commit()) throw PageExportError(CannotWrite(path, file.ErrorString()).toStdString());
}
