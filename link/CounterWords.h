#pragma once
// Where the logger keeps each counter's words (k = 1..48), as Area32 slots
// (block 2 + S / 100, word S % 100) and Area16 linear words.

inline constexpr int kCounterWords = 48;

// Current power, 0.1 kW: block 3 word 4 + k (1..36), block 4 word k - 29 (37..48).
constexpr int CounterPowerSlot(int k) { return k <= 36 ? 104 + k : 171 + k; }
// Today's energy, 0.01 kWh: block 3 word 40 + k (1..27), word 59 + k (28..40),
// block 4 word k - 41 (41..48).
constexpr int CounterDayEnergySlot(int k) { return k <= 27 ? 140 + k : 159 + k; }
// Year energy, 0.01 kWh: a pair of Area16 words, high word first.
constexpr long CounterYearEnergyHigh(int k) { return 1584 + 2L * k; }
