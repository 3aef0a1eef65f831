/*
 * Keeps the pointer behind Controls(), falling back to one shared plain state while it is null,
 * and parses tick lists. The pointer is not owned, so a set object must outlive its use.
 */
#include "CounterControls.h"

#include <charconv>

namespace {
CounterControls* g_controls = nullptr;
}

CounterControlState& PlainControls() {
  static CounterControlState state;
  return state;
}

CounterControls& Controls() { return g_controls ? *g_controls : PlainControls(); }

void SetControls(CounterControls* controls) { g_controls = controls; }

std::optional<std::vector<int>> ParseTickedList(std::string_view text) {
  std::vector<int> ticked;
  if (text == "none") return ticked;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    int k = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), k);
    // An empty item fails, so "1,,2" and "1," are rejected; repeated numbers are kept.
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || k < 1 || k > kCounters) return {};
    ticked.push_back(k);
    if (comma == std::string_view::npos) return ticked;
    text.remove_prefix(comma + 1);
  }
}
