#pragma once
// Archiving beside the minute cycle: the monitor and the service hand each
// sequence's rows over here and go on at once. A worker thread with its own
// connection writes them; while the archive cannot be written the rows wait
// (merged by key, so memory stays bounded) and are written when it can be
// again. Problems and recovery are reported once each, on the caller's thread.

#include <QObject>
#include <QString>
#include <memory>

#include "ArchiveRecords.h"

class ArchiveWriter final : public QObject {
  Q_OBJECT
 public:
  ArchiveWriter(QString target, QString plant, QObject* parent = nullptr);
  ~ArchiveWriter() override;  // writes what is pending (bounded wait), then stops

  void Submit(ArchiveRecords records);
  // Waits (at most timeoutMs) until everything submitted so far is written or has failed.
  bool Flush(int timeoutMs);
  // Rows handed over and not yet written (those being written count too).
  std::size_t WaitingRows() const;

 signals:
  // The archive cannot be written: a plain German sentence for the status line.
  void problem(const QString& text);
  // Writing works again after a problem.
  void recovered();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
