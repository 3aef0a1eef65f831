/*
 * Keeps the display settings in one global record and moves it to and from its 20-byte file image
 * with explicit shifts, so the layout does not depend on the host's byte order.
 */
#include "LocalFiles.h"

#include <algorithm>

DisplaySettingsRecord DisplaySettings;

std::array<std::uint8_t, kSettingsSize> DisplaySettingsRecord::Bytes() const {
  std::array<std::uint8_t, kSettingsSize> out{};
  const auto show = std::uint32_t(ShowStatus);
  // The lowest byte goes first: a ShowStatus of 1 becomes 1, 0, 0, 0.
  for (int i = 0; i < 4; ++i) out[std::size_t(i)] = std::uint8_t(show >> (8 * i));
  std::copy(Reserved.begin(), Reserved.end(), out.begin() + 4);
  return out;
}

void DisplaySettingsRecord::Assign(const std::uint8_t* bytes, std::size_t size) {
  // Starting from the current image lets a short input keep the rest: with size 2, only the two
  // low bytes of ShowStatus are replaced.
  std::array<std::uint8_t, kSettingsSize> all = Bytes();
  std::copy_n(bytes, std::min(size, kSettingsSize), all.begin());
  ShowStatus = std::int32_t(std::uint32_t(all[0]) | std::uint32_t(all[1]) << 8 | std::uint32_t(all[2]) << 16 |
                            std::uint32_t(all[3]) << 24);
  std::copy(all.begin() + 4, all.end(), Reserved.begin());
}

void LoadDisplaySettings(const std::string& path) {
  if (const auto bytes = ReadFileBytes(path, kSettingsSize)) {
    DisplaySettings.Assign(bytes->data(), bytes->size());
    return;
  }
  const auto record = DisplaySettings.Bytes();
  WriteFileBytes(path, record.data(), record.size());
}

void SaveDisplaySettings(const std::string& path, bool showStatus) {
  DisplaySettings.ShowStatus = showStatus ? 1 : 0;
  const auto record = DisplaySettings.Bytes();
  WriteFileBytes(path, record.data(), record.size());
}

