/*
 * Probes for b1.bmp alone; when neither place has it, the executable's own folder is returned and
 * the failure surfaces at loading.
 */
#include "BitmapFolder.h"

#include <QCoreApplication>
#include <QDir>

std::string DefaultProgramFolder() {
  const QDir beside(QCoreApplication::applicationDirPath());
  QDir folder = beside;
  if (!beside.exists(QStringLiteral("b1.bmp"))) {
    const QDir installed(beside.filePath(QStringLiteral(QUORVAN_DATA_FROM_BIN)));
    if (installed.exists(QStringLiteral("b1.bmp"))) folder = installed;
  }
  return QDir::cleanPath(folder.absolutePath()).toStdString() + "/";
}
