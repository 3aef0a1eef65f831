#pragma once
// The program's local files: the address file with the logger's address, the
// 20-byte display settings record and snapshot files of PlantData. Plain file
// functions over paths; the window chooses the paths and runs the dialogs.
// Files are opened and closed within one call. File errors give no message.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Both live in the current directory, not the program's folder.
inline constexpr const char* kAddressFileName = "RozaruVarudaz.dat";
inline constexpr const char* kSettingsFileName = "RozaruVarudaz1.DAT";

// The address a new address file gets (a build setting).
extern const char* const kDefaultDeviceAddress;

// Snapshot dialogs: default extension and filter.
inline constexpr const char* kSnapshotSuffix = "sol";
inline constexpr const char* kSnapshotFilter = "*.sol (*.sol);;Alle Dateien(*.*)";

// ---- The program's own files

// ---- Address file: one address per line, each line ended by CR LF.

// Every line of the file (a line's CR LF or lone LF removed); none when the
// file cannot be opened.
std::optional<std::vector<std::string>> ReadAddressList(const std::string& path);
// Creates or replaces the file with the lines; false when it cannot be written.
bool WriteAddressList(const std::string& path, const std::vector<std::string>& lines);
// The logger address of an address list: its first line; the default device
// address for a list without a line.
std::string LoggerAddressOf(const std::vector<std::string>& lines);
// Leaves a readable file alone; otherwise writes one holding the default
// device address.
void EnsureAddressFile(const std::string& path);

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

// ---- Snapshots of PlantData (blocks 2..21, 5200 bytes; layout in Snapshot.h).

// Writes the snapshot; false when the file cannot be created.
bool SaveSnapshot(const std::string& path);
// Reads up to 5200 bytes into PlantData and derives the chart scales from
// them; false (and PlantData unchanged) when the file cannot be opened.
bool OpenSnapshot(const std::string& path);
// The same for a snapshot's bytes already read (at most 5200 are taken).
void OpenSnapshotBytes(const std::uint8_t* bytes, std::size_t size);
