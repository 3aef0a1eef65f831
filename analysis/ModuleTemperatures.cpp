/*
 * Reads the stored codes of one plant over a range of days and returns those that decode to a
 * temperature, keyed by day.
 */
#include "ModuleTemperatures.h"

#include "ArchiveConnection.h"
#include "ArchiveStore.h"
#include "PlantRows.h"

std::optional<int> ModuleTempOfCode(std::uint32_t code) {
  // The limits are tested while the code is unsigned, and 20 is taken off after the conversion to
  // int, so code 5 gives -15 and does not wrap.
  if (code == 0 || code >= 120) return std::nullopt;
  return int(code) - 20;
}

std::optional<std::map<ArchiveDate, int>> DailyModuleTemperatureMax(ArchiveStore& store, const QString& plant,
                                                                    const ArchiveDate& from, const ArchiveDate& to,
                                                                    QString* error) {
  const ArchiveReads reads(store.Connection());
  std::map<ArchiveDate, int> temps;
  try {
    for (const auto& [day, code] : PlantRows(store.Connection(), plant).SettingOver(kModuleTempMaxSetting, from, to))
      if (const std::optional<int> temp = ModuleTempOfCode(code)) temps[day] = *temp;
  } catch (const ArchiveFailure& f) {
    // A failed read returns no map at all, while a readable range without values returns an empty
    // one.
    if (error) *error = GermanArchiveReason(f.error.text());
    return std::nullopt;
  }
  return temps;
}
