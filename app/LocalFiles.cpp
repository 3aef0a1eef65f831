#include "LocalFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>

#include "ChartScales.h"
#include "PlantData.h"
#include "Snapshot.h"

const char* const kDefaultDeviceAddress = QUORVAN_DEFAULT_DEVICE_ADDRESS;

DisplaySettingsRecord DisplaySettings;

namespace {
// Local 8-bit names, as the file system has them.
QString FileName(const std::string& path) { return QString::fromLocal8Bit(path); }

// Reads at most `limit` bytes; none when the file cannot be opened (a folder
// cannot be opened either). The file is opened normally: no exclusive open
// is asked for.
std::optional<std::vector<std::uint8_t>> ReadBytes(const std::string& path, std::size_t limit) {
  QFile file(FileName(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  std::vector<std::uint8_t> bytes(limit);
  const qint64 n = file.read(reinterpret_cast<char*>(bytes.data()), qint64(limit));
  bytes.resize(n > 0 ? std::size_t(n) : 0);
  return bytes;
}

bool WriteBytes(const std::string& path, const std::uint8_t* bytes, std::size_t size) {
  QFile file(FileName(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(reinterpret_cast<const char*>(bytes), qint64(size)) == qint64(size);
}
}  // namespace

std::optional<std::vector<std::string>> ReadAddressList(const std::string& path) {
  QFile file(FileName(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = file.readAll();
  std::vector<std::string> lines;
  qsizetype start = 0;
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
  return WriteBytes(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string LoggerAddressOf(const std::vector<std::string>& lines) {
  return lines.empty() ? std::string(kDefaultDeviceAddress) : lines.front();
}

void EnsureAddressFile(const std::string& path) {
  if (QFile file(FileName(path)); file.open(QIODevice::ReadOnly)) return;
  WriteAddressList(path, {kDefaultDeviceAddress});
}

std::array<std::uint8_t, kSettingsSize> DisplaySettingsRecord::Bytes() const {
  std::array<std::uint8_t, kSettingsSize> out{};
  const auto show = std::uint32_t(ShowStatus);
  for (int i = 0; i < 4; ++i) out[std::size_t(i)] = std::uint8_t(show >> (8 * i));
  std::copy(Reserved.begin(), Reserved.end(), out.begin() + 4);
  return out;
}

void DisplaySettingsRecord::Assign(const std::uint8_t* bytes, std::size_t size) {
  std::array<std::uint8_t, kSettingsSize> all = Bytes();
  std::copy_n(bytes, std::min(size, kSettingsSize), all.begin());
  ShowStatus = std::int32_t(std::uint32_t(all[0]) | std::uint32_t(all[1]) << 8 | std::uint32_t(all[2]) << 16 |
                            std::uint32_t(all[3]) << 24);
  std::copy(all.begin() + 4, all.end(), Reserved.begin());
}

void LoadDisplaySettings(const std::string& path) {
  if (const auto bytes = ReadBytes(path, kSettingsSize)) {
    DisplaySettings.Assign(bytes->data(), bytes->size());
    return;
  }
  const auto record = DisplaySettings.Bytes();
  WriteBytes(path, record.data(), record.size());
}

void SaveDisplaySettings(const std::string& path, bool showStatus) {
  DisplaySettings.ShowStatus = showStatus ? 1 : 0;
  const auto record = DisplaySettings.Bytes();
  WriteBytes(path, record.data(), record.size());
}

bool SaveSnapshot(const std::string& path) {
  const std::vector<std::uint8_t> bytes = SnapshotBytes(PlantData);
  return WriteBytes(path, bytes.data(), bytes.size());
}

bool OpenSnapshot(const std::string& path) {
  const auto bytes = ReadBytes(path, kSnapshotSize);
  if (!bytes) return false;
  OpenSnapshotBytes(bytes->data(), bytes->size());
  return true;
}

void OpenSnapshotBytes(const std::uint8_t* bytes, std::size_t size) {
  ApplySnapshot(PlantData, bytes, std::min(size, kSnapshotSize));
  DeriveChartScales();
}
