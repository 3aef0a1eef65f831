// Rows by key: what waits for the archive and what the store wrote last.
#include <gtest/gtest.h>

#include "RecordMap.h"

namespace {
const ArchiveDate kDay{2024, 6, 20};
ArchiveTime At(int hour, int minute) { return {kDay, hour, minute}; }
}  // namespace

TEST(ArchiveRecordMap, LaterRowsReplaceEarlierOnesWithTheSameKey) {
  RecordMap map;
  ArchiveRecords first;
  first.samples = {{kDay, 1, 100, 5}, {kDay, 2, 200, 6}};
  first.minutes = {{At(10, 0), 1, 10}, {At(10, 0), 2, 20}};
  first.settings = {{kDay, {{538, 100}, {224, 30}}}};
  map.Add(first);
  ArchiveRecords later;
  later.samples = {{kDay, 2, 250, 7}};
  later.minutes = {{At(10, 0), 2, 25}};
  later.settings = {{kDay, {{224, 31}}}};
  map.Add(later);

  const ArchiveRecords rows = map.Rows();
  ASSERT_EQ(rows.samples.size(), 2u);
  EXPECT_EQ(rows.samples[1].powerW, 250);
  ASSERT_EQ(rows.minutes.size(), 2u);
  EXPECT_EQ(rows.minutes[1].powerW, 25);
  ASSERT_EQ(rows.settings.size(), 1u);
  EXPECT_EQ(rows.settings[0].words, (std::vector<std::pair<int, std::uint32_t>>{{224, 31}, {538, 100}}));
  EXPECT_EQ(map.size(), 6u);

  // Only what differs from the map is left to write.
  ArchiveRecords again = first;
  again.samples[0].irradiationWm2 = std::nullopt;
  const ArchiveRecords changed = map.Changed(again);
  EXPECT_EQ(changed.samples.size(), 2u);  // index 1 lost its irradiation, index 2 differs from the later row
  EXPECT_EQ(changed.minutes.size(), 1u);
  ASSERT_EQ(changed.settings.size(), 1u);
  EXPECT_EQ(changed.settings[0].words, (std::vector<std::pair<int, std::uint32_t>>{{224, 30}}));
}

TEST(ArchiveRecordMap, DropsTheOldestMinuteRowsFirst) {
  RecordMap map;
  ArchiveRecords r;
  for (int m = 0; m < 60; m += 3) r.minutes.push_back({At(10, m), 1, m});
  r.days = {{kDay, 1.5}};
  map.Add(r);
  map.DropOldest(6);
  const ArchiveRecords rows = map.Rows();
  ASSERT_EQ(rows.minutes.size(), 5u);
  EXPECT_EQ(rows.minutes.front().time, At(10, 45));
  EXPECT_EQ(rows.days.size(), 1u);
}
