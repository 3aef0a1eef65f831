/*
 * Moves bytes between disk and memory through two primitives, ReadFileBytes and WriteFileBytes,
 * and builds the address list on both. Snapshots are read with the same bounded reader but written
 * through ExportFile, and both directions work on the global PlantData. Failures come back as an
 * empty optional or false, except in EnsureAddressFile, which reports nothing.
 */
#include "PlantFiles.h"

#include <QFile>
#include <QString>

#include "ExportFile.h"
#include "PlantData.h"
#include "Snapshot.h"

const char* const kDefaultDeviceAddress = QUORVAN_DEFAULT_DEVICE_ADDRESS;

namespace {
// Local 8-bit names, as the file system has them.
QString FileName(const std::string& path) { return QString::fromLocal8Bit(path); }
}  // namespace

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::size_t limit) {
  QFile file(FileName(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // The buffer takes the full limit up front and is then cut to what was read. A read error after
  // a successful open gives an empty vector, not nullopt.
  std::vector<std::uint8_t> bytes(limit);
  const qint64 n = file.read(reinterpret_cast<char*>(bytes.data()), qint64(limit));
  bytes.resize(n > 0 ? std::size_t(n) : 0);
  return bytes;
}

bool WriteFileBytes(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
  QFile file(FileName(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(reinterpret_cast<const char*>(bytes), qint64(size)) == qint64(size);
}

std::optional<std::vector<std::string>> ReadAddressList(const std::string& path) {
  const auto bytes = ReadFileBytes(path, kAddressFileLimit);
  if (!bytes) return std::nullopt;
  const QByteArray text(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
  std::vector<std::string> lines;
  qsizetype start = 0;
  // Empty lines in the middle are kept, but a final line end adds no extra line: "a", CR LF, CR
  // LF, "b", CR LF gives "a", "" and "b".
  while (start < text.size()) {
    qsizetype end = text.indexOf('\n', start);
    if (end < 0) end = text.size();
    QByteArray line = text.mid(start, end - start);
    if (line.endsWith('\r')) line.chop(1);
    lines.push_back(line.toStdString());
    start = end + 1;
  }
  return lines;
}

bool WriteAddressList(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return WriteFileBytes(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string LoggerAddressOf(const std::vector<std::string>& lines) {
  // An empty first line still counts as a line and is returned as it is.
  return lines.empty() ? std::string(kDefaultDeviceAddress) : lines.front();
}

void EnsureAddressFile(const std::string& path) {
  // The file object lives only as long as this if statement, so the probe is closed before the
  // write below opens the same path.
  if (QFile file(FileName(path)); file.open(QIODevice::ReadOnly)) return;
  WriteAddressList(path, {kDefaultDeviceAddress});
}

bool SaveSnapshot(const std::string& path) {
  const std::vector<std::uint8_t> bytes = SnapshotBytes(PlantData);
  return ExportFile::WriteAll(FileName(path), QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
                              nullptr);
}

bool ReadSnapshotFile(const std::string& path) {
  const auto bytes = ReadFileBytes(path, kSnapshotSize);
  if (!bytes) return false;
  // A short file still counts as success: it overwrites just the bytes it holds, and an empty one
  // changes nothing.
  ApplySnapshot(PlantData, bytes->data(), bytes->size());
  return true;
}
