/*
 * Checks length first, then each UTF-16 unit against ASCII ranges, so accented letters and other
 * scripts' digits are refused.
 */
#include "PlantName.h"

bool ValidPlantName(const QString& name) {
  if (name.isEmpty() || name.size() > 32) return false;
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    if (!ok) return false;
  }
  return true;
}
