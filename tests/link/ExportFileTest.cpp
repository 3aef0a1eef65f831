// An export writes its target whole or not at all, and never removes or
// replaces what it did not create: a device node stays a device node.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "ExportFile.h"
#include "PageExport.h"
#include "PlantFiles.h"

namespace {
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool IsCharDevice(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A node of the machine's null (1,3) or full (1,7) device in the test's own
// folder; only root may make one.
QString DeviceNode(const QTemporaryDir& dir, const char* name, unsigned minor) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, minor)) != 0) return {};
  return path;
}

QImage Page() {
  QImage page(40, 30, QImage::Format_RGB32);
  page.fill(Qt::darkGreen);
  return page;
}
}  // namespace

TEST(ExportFileTest, ARegularFileIsReplacedWholeAndNoTemporaryFileStays) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.csv");
  ASSERT_TRUE(ExportFile::WriteAll(path, "old", nullptr));
  ASSERT_TRUE(ExportFile::WriteAll(path, "new,text\r\n", nullptr));
  EXPECT_EQ(Read(path), QByteArray("new,text\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
}

TEST(ExportFileTest, AFailedPdfLeavesTheOldFileAsItWas) {
  QTemporaryDir dir;
  const QString path = dir.filePath("all.pdf");
  ASSERT_TRUE(ExportFile::WriteAll(path, "the old report", nullptr));
  EXPECT_THROW(SavePagesPdf({}, path), PageExportError);
  EXPECT_EQ(Read(path), QByteArray("the old report"));
}

TEST(ExportFileTest, ADeviceIsWrittenToDirectlyAndNeverRemoved) {
  QTemporaryDir dir;
  const QString null = DeviceNode(dir, "null", 3), full = DeviceNode(dir, "full", 7);
  if (null.isEmpty() || full.isEmpty()) GTEST_SKIP() << "making a device node needs root";
  const QImage page = Page();

  // Writing to the null device succeeds and leaves it a device.
  EXPECT_NO_THROW(SavePagesPdf({&page, 1}, null));
  EXPECT_NO_THROW(SavePagePng(page, null));
  EXPECT_TRUE(SaveSnapshot(null.toStdString()));
  EXPECT_TRUE(IsCharDevice(null));

  // Every write to the full device fails: reported, and the node stays.
  EXPECT_THROW(SavePagesPdf({&page, 1}, full), PageExportError);
  EXPECT_THROW(SavePagePng(page, full), PageExportError);
  QString reason;
  EXPECT_FALSE(ExportFile::WriteAll(full, QByteArray(100000, 'x'), &reason));
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_TRUE(IsCharDevice(full));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 2);
}
