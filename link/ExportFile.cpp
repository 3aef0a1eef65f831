/*
 * Writes an export through one of two back ends, picked once in the constructor; the later calls
 * go to whichever pointer is set. The order is Open, writing through Device, then Commit or
 * Cancel.
 */
#include "ExportFile.h"

#include <QFileInfo>

ExportFile::ExportFile(const QString& path) {
  // A symbolic link counts as what it points to; a device or pipe is never
  // renamed over, whether named directly or through a link.
  const QFileInfo info(path);
  // A directory also takes the QSaveFile branch, where opening it fails.
  if (info.exists() && !info.isFile() && !info.isDir())
    direct_ = std::make_unique<QFile>(path);
  else
    replaced_ = std::make_unique<QSaveFile>(path);
}

bool ExportFile::Open() {
  if (direct_) return direct_->open(QIODevice::WriteOnly);
  return replaced_->open(QIODevice::WriteOnly);
}

QIODevice& ExportFile::Device() {
  if (direct_) return *direct_;
  return *replaced_;
}

bool ExportFile::Commit() {
  if (replaced_) return replaced_->commit();
  // Taken before close, which can reset the error state; the error is read once more afterwards
  // for a failure of the close itself.
  const bool written = direct_->flush() && direct_->error() == QFileDevice::NoError;
  direct_->close();
  return written && direct_->error() == QFileDevice::NoError;
}

void ExportFile::Cancel() {
  if (replaced_) replaced_->cancelWriting();
  else direct_->close();
}

QString ExportFile::ErrorString() const { return direct_ ? direct_->errorString() : replaced_->errorString(); }

bool ExportFile::WriteAll(const QString& path, const QByteArray& bytes, QString* reason) {
  ExportFile file(path);
  // A short write counts as a failure and stops the chain before Commit, so incomplete bytes are
  // not renamed into place.
  const bool ok = file.Open() && file.Device().write(bytes) == bytes.size() && file.Commit();
  if (!ok) {
    if (reason) *reason = file.ErrorString();
    file.Cancel();
  }
  return ok;
}
