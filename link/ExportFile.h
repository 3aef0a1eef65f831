#pragma once
// The file an export writes (a page as PNG or PDF, a CSV record, a snapshot).
// A regular file, or a new one, is written to a temporary file beside it and
// renamed into place on Commit: a failed export leaves the old file as it was
// and removes nothing it did not create. A target that exists and is no
// regular file (a device, a pipe) is written to directly and never removed or
// replaced.

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <memory>

class ExportFile final {
 public:
  explicit ExportFile(const QString& path);
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  // Opens for writing; false with ErrorString() when it cannot.
  bool Open();
  // Where the bytes go once open.
  QIODevice& Device();
  // Everything written: the file takes its place (or the device has its bytes
  // flushed); false with ErrorString() when a write or the rename failed, and
  // then the target is as it was.
  bool Commit();
  // Drops what was written; the target stays as it was.
  void Cancel();
  QString ErrorString() const;

  // Writes `bytes` whole; false with *reason (may be null) when that fails.
  static bool WriteAll(const QString& path, const QByteArray& bytes, QString* reason);

 private:
  std::unique_ptr<QSaveFile> replaced_;  // a regular or new file
  std::unique_ptr<QFile> direct_;        // a device or pipe
};
