#pragma once
// The window's own local files: the 20-byte display settings record, and the
// snapshot dialogs' suffix and filter. The files other programs read too (the
// address file, snapshots) are in link/PlantFiles.h. Files are opened and
// closed within one call. File errors give no message.

#include <array>
#include <cstdint>
#include <string>

#include "ChartScales.h"
#include "PlantFiles.h"

// Lives in the current directory, not the program's folder.
inline constexpr const char* kSettingsFileName = "RozaruVarudaz1.DAT";

// Snapshot dialogs: default extension and filter.
inline constexpr const char* kSnapshotSuffix = "sol";
inline constexpr const char* kSnapshotFilter = "*.sol (*.sol);;Alle Dateien(*.*)";

// ---- Display settings: 20 bytes, little-endian.
//   0..3   ShowStatus: 1 = status line and address field shown, else hidden
//   4..19  reserved: kept as read and written back unchanged

inline constexpr std::size_t kSettingsSize = 20;

struct DisplaySettingsRecord {
  std::int32_t ShowStatus = 0;
  std::array<std::uint8_t, 16> Reserved{};

  std::array<std::uint8_t, kSettingsSize> Bytes() const;
  // Takes the leading bytes of a record; bytes beyond `size` keep their value.
  void Assign(const std::uint8_t* bytes, std::size_t size);
};

extern DisplaySettingsRecord DisplaySettings;

// Reads up to 20 bytes of the file into DisplaySettings; a file that cannot be
// opened is created from DisplaySettings as it stands.
void LoadDisplaySettings(const std::string& path);
// ShowStatus := 1 or 0, then the file is written anew.
void SaveDisplaySettings(const std::string& path, bool showStatus);
