#pragma once
// The window controls the counter views touch: the 48 counter check boxes of
// the minute course ("01" to "48") and the "weitere Zähler" button. The views
// use this narrow interface; the window implements it over its widgets, the
// renderer and the tests use the plain state of CounterControlState.

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "PlantLayout.h"

using PlantLayout::kCounters;
// Page of the per-inverter views: 0 (counters 1..24) or 24 (counters 25..48).
extern int& CounterPage;  // in LiveViewFigures

class CounterControls {
 public:
  virtual ~CounterControls() = default;
  // k = 1..48
  virtual bool CounterTicked(int k) const = 0;
  virtual void ShowCounterBox(int k) = 0;
  virtual void ShowMoreCountersButton() = 0;  // Button3, "weitere Zähler"
};

// Plain state: the ticks as the form has them ("01" only) until changed.
class CounterControlState final : public CounterControls {
 public:
  CounterControlState() { ticked[0] = true; }
  bool CounterTicked(int k) const override { return k >= 1 && k <= kCounters && ticked[k - 1]; }
  void ShowCounterBox(int k) override {
    if (k >= 1 && k <= kCounters) visible[k - 1] = true;
  }
  void ShowMoreCountersButton() override { moreCountersVisible = true; }
  // Hides the boxes and the button, as the window's hide-all step does.
  void HideAll() {
    visible.fill(false);
    moreCountersVisible = false;
  }

  std::array<bool, kCounters> ticked{};
  std::array<bool, kCounters> visible{};
  bool moreCountersVisible = false;
};

// The controls in use; a CounterControlState unless the window set its own.
CounterControls& Controls();
void SetControls(CounterControls* controls);  // nullptr restores the plain state
CounterControlState& PlainControls();

// A list of ticked counters as users write it: "1,2,17" (each 1..48) or
// "none". Empty for anything else.
std::optional<std::vector<int>> ParseTickedList(std::string_view text);
