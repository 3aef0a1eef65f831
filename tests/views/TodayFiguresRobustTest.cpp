// Today's energy and day-of-year read 32-bit slots that a snapshot can fill
// with any value; both must wrap like 32-bit arithmetic, never overflow.
#include "ChartPage.h"
#include "PlantData.h"
#include "PlantTables.h"
#include "TestSupport.h"

class TodayFigures : public PlantTest {};

TEST_F(TodayFigures, EnergyOfLargeSnapshotSlotsWrapsAsSigned32Bit) {
  for (int k = 1; k <= kCounters; ++k) PlantData.Area32[std::size_t(PlantLayout::CounterDayEnergySlot(k))] = 0x7FFFFFFF;
  // 48 x (2^31 - 1) = 24 x 2^32 - 48.
  EXPECT_EQ(TodayEnergy(), -48);
}

TEST_F(TodayFigures, EnergyOfLoggerWordsIsTheirSum) {
  for (int k = 1; k <= kCounters; ++k) PlantData.Area32[std::size_t(PlantLayout::CounterDayEnergySlot(k))] = 0xFFFF;
  EXPECT_EQ(TodayEnergy(), 48 * 0xFFFF);
}

TEST_F(TodayFigures, DayOfYearOfLargeDaySlotWraps) {
  SetWord(2, 14, 12);
  PlantData.Area32[13] = 0xFFFFFFFF;  // block 2 word 13
  ASSERT_TRUE(TodayDayOfYear().has_value());
  EXPECT_EQ(std::uint32_t(*TodayDayOfYear()), 334u);  // 335 + 2^32 - 1
  SetWord(2, 13, 1);
  EXPECT_EQ(TodayDayOfYear(), 336);
}
