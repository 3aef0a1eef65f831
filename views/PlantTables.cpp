/*
 * Refills the shared year-energy table from PlantData, counter k at index k - 1.
 */
#include "PlantTables.h"

void BuildCounterYearEnergy() {
  for (int k = 1; k <= kCounters; ++k) CounterYearEnergy[std::size_t(k - 1)] = CounterYearEnergyOf(PlantData, k);
}
