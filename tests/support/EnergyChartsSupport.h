#pragma once
// Helpers of the energy chart suites: table entries and today's energy by
// meaning, and a check of a page's fixed texts.

#include <span>
#include <string>

#include "PlantData.h"
#include "TestSupport.h"

inline constexpr int kMonthlyTableStart = 1333;  // Area16 linear index of entry 0
inline constexpr int kDailyTableStart = 967;

inline void SetMonthEntry(int entry, std::uint16_t kWh) { PlantData.Area16.at(std::size_t(kMonthlyTableStart + entry)) = kWh; }
inline void SetDayEntry(int entry, std::uint16_t tenthsKWh) { PlantData.Area16.at(std::size_t(kDailyTableStart + entry)) = tenthsKWh; }
// Today's plant energy in 0.01 kWh, all of it on counter 1 (block 3 word 41).
inline void SetTodayEnergy(std::uint32_t hundredthsKWh) { PlantData.SetWord(3, 41, hundredthsKWh); }

struct PlacedText {
  int x, y;
  std::string text;
  int height;
};

inline void ExpectTexts(const CanvasTrace& trace, std::span<const PlacedText> texts) {
  for (const PlacedText& t : texts) {
    SCOPED_TRACE(t.text);
    const TraceOp* op = TextAt(trace, t.x, t.y);
    ASSERT_NE(op, nullptr) << "no text at " << t.x << ", " << t.y;
    EXPECT_EQ(op->text, t.text);
    EXPECT_EQ(op->font.Height, t.height);
    EXPECT_EQ(op->font.Color, clBlack);
    EXPECT_EQ(op->brush.Style, bsClear);
  }
}

// The text at (x, y), or "" when there is none.
inline std::string TextAtOrEmpty(const CanvasTrace& trace, int x, int y) {
  const TraceOp* op = TextAt(trace, x, y);
  return op ? op->text : std::string();
}
