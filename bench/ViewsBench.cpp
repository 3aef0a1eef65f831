// Drawing whole pages, background bitmap load included, over a plausible day.
#include <benchmark/benchmark.h>

#include <cmath>

#include "CanvasTrace.h"
#include "ChartPage.h"
#include "ChartScales.h"
#include "PlantData.h"
#include "ViewTable.h"

namespace {
// Three sunny days with a sensor, twelve counters of 10 kWp in all.
void LoadPlant() {
  ProgramFolder = std::string(QUORVAN_ASSET_DIR) + "/";
  PlantData.Clear();
  PlantData.SetWord(5, 38, 100);
  PlantData.SetWord(5, 42, 1);
  PlantData.SetWord(5, 37, 12);
  PlantData.SetWord(5, 20, 1);
  PlantData.SetWord(2, 13, 16);
  PlantData.SetWord(2, 14, 6);
  PlantData.SetWord(2, 15, 126);
  PlantData.SetWord(2, 16, 14);
  PlantData.SetWord(2, 17, 35);
  PlantData.SetWord(2, 24, 40);
  for (int slot = 0; slot < 3; ++slot)
    for (int i = 0; i < 144; ++i) {
      // Half a sine wave: zero at i = 36, full at 78 and back to zero at 120. Outside that span
      // the sine is negative, and max cuts it to 0 because converting a negative double to
      // uint16_t is undefined.
      const double sun = std::max(0.0, std::sin((i - 36) * M_PI / 84));
      // Each slot owns 144 entries, so the two blocks cover 100 to 531 and 533 to 964, short of
      // the one starting at 967.
      PlantData.Area16[std::size_t(100 + 144 * slot + i)] = std::uint16_t(80 * sun);
      PlantData.Area16[std::size_t(533 + 144 * slot + i)] = std::uint16_t(950 * sun);
    }
  for (int e = 0; e < 366; ++e) PlantData.Area16[std::size_t(967 + e)] = std::uint16_t(300 + e % 200);
  // The product is taken before the remainder: m = 11 gives 900 + 407 % 400 = 907.
  for (int m = 0; m < 40; ++m) PlantData.Area16[std::size_t(1333 + m)] = std::uint16_t(900 + 37 * m % 400);
  for (int k = 1; k <= 12; ++k) {
    PlantData.SetWord(3, 4 + k, 60 + k);
    PlantData.SetWord(3, 40 + k, 2500 + 10 * k);
    // Twenty values per counter, back to back: k = 12 fills 220 to 239.
    for (int s = 0; s < 20; ++s) PlantData.Area16B[std::size_t(20 * (k - 1) + s)] = std::uint16_t(50 + k + s);
  }
  DeriveChartScales();
}

void BM_DrawView(benchmark::State& state) {
  LoadPlant();
  const ViewEntry* view = FindView(int(state.range(0)));
  if (!view || !view->draw) {
    state.SkipWithError("view not available");
    return;
  }
  // Filling the plant stays outside the timed loop. A background loaded through TPicture is
  // decoded once, then copied from the cache while its file is unchanged.
  for (auto _ : state) view->draw();
}

// The same with the canvas trace recorded and written as JSON lines, as
// quorvan-render --trace does.
void BM_DrawViewTraced(benchmark::State& state) {
  LoadPlant();
  const ViewEntry* view = FindView(int(state.range(0)));
  if (!view || !view->draw) {
    state.SkipWithError("view not available");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A fresh trace per pass keeps one drawing's operations from piling onto the next. Writing the
    // JSON is timed too.
    CanvasTrace trace;
    TraceRecording recording(trace);
    view->draw();
    const std::string lines = trace.ToJsonLines();
    bytes += lines.size();
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetBytesProcessed(std::int64_t(bytes));
}
}  // namespace

BENCHMARK(BM_DrawView)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Arg(9)->Arg(10)->Arg(11)->Arg(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawViewTraced)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Arg(9)->Arg(10)->Arg(11)
    ->Arg(12)->Unit(benchmark::kMillisecond);
