#include "CounterControls.h"

int CounterPage = 0;

namespace {
CounterControls* g_controls = nullptr;
}

CounterControlState& PlainControls() {
  static CounterControlState state;
  return state;
}

CounterControls& Controls() { return g_controls ? *g_controls : PlainControls(); }

void SetControls(CounterControls* controls) { g_controls = controls; }
