#pragma once
// The files several programs share: the address file with the logger's
// address and snapshot files of PlantData. Plain file functions over paths;
// files are opened and closed within one call, errors give no message.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Lives in the current directory, not the program's folder.
inline constexpr const char* kAddressFileName = "RozaruVarudaz.dat";

// The address a new address file gets (a build setting).
extern const char* const kDefaultDeviceAddress;

// Reads at most `limit` bytes; none when the file cannot be opened (a folder
// cannot be opened either). No exclusive open is asked for.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path, std::size_t limit);
// Creates or replaces the file with the bytes; false when that fails.
bool WriteFileBytes(const std::string& path, const std::uint8_t* bytes, std::size_t size);

// ---- Address file: one address per line, each line ended by CR LF.

// The address file is read up to this many bytes: one address needs far
// fewer, and a huge file or a device is never read whole.
inline constexpr std::size_t kAddressFileLimit = 256;

// Every line of the file's first 256 bytes (a line's CR LF or lone LF
// removed); none when the file cannot be opened or is a folder.
std::optional<std::vector<std::string>> ReadAddressList(const std::string& path);
// Creates or replaces the file with the lines; false when it cannot be written.
bool WriteAddressList(const std::string& path, const std::vector<std::string>& lines);
// The logger address of an address list: its first line; the default device
// address for a list without a line.
std::string LoggerAddressOf(const std::vector<std::string>& lines);
// Leaves a readable file alone; otherwise writes one holding the default
// device address.
void EnsureAddressFile(const std::string& path);

// ---- Snapshots of PlantData (blocks 2..21, 5200 bytes; layout in Snapshot.h).

// Writes the snapshot whole (ExportFile); false, the old file as it was, when it cannot.
bool SaveSnapshot(const std::string& path);
// Reads up to 5200 bytes into PlantData; false (and PlantData unchanged)
// when the file cannot be opened. The chart scales are the caller's.
bool ReadSnapshotFile(const std::string& path);
