#pragma once
// Pages out of the program: drawing a series of views for export, one page as
// a PNG file, a series of pages as one PDF. The window's "Bild speichern..."
// and "Als PDF speichern..." and the renderer all use these.

#include <QImage>
#include <QString>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

// A page that cannot be written; the text names the file.
class PageExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Draws the views in the order given and hands each page to take() right after
// its drawing. Views 10 to 12 share one picture: keep the QImage (a cheap,
// shared copy) rather than a reference. The counter controls are read but not
// touched: the minute course draws with a copy of the ticks, so no check box
// of the window appears. Errors of the drawing propagate.
void DrawPages(std::span<const int> viewIds, const std::function<void(int viewId, const QImage& page)>& take);
// Every view, in menu order (ViewId 1..7, 9..12).
std::vector<QImage> DrawAllPages();

// Writes the page as a PNG file; a file that cannot be written throws
// PageExportError and leaves the target as it was (ExportFile).
void SavePagePng(const QImage& page, const QString& path);

// Writes the pages into one PDF, one A4 landscape sheet each with the page
// scaled to fit and centred, pixels kept lossless. Throws PageExportError and
// leaves the target as it was.
void SavePagesPdf(std::span<const QImage> pages, const QString& path);
