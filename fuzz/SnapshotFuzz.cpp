// Fuzz target: any bytes opened as a snapshot file, then all eleven pages
// drawn from what it left in PlantData, on counter page 0 or 24.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

#include "ChartPage.h"
#include "ChartScales.h"
#include "CounterControls.h"
#include "PlantData.h"
#include "ViewTable.h"

namespace {
// The pages draw text, so a GUI application must exist; none is shown.
void StartOnce() {
  static int argc = 1;
  static char name[] = "snapshot_fuzz";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QGuiApplication(argc, argv);
  ProgramFolder = QUORVAN_ASSET_DIR "/";
  PlainControls().ticked.fill(true);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StartOnce();
  PlantData.Clear();
  ResetChartScales();
  OpenSnapshotBytes(data, size);
  CounterPage = size % 2 ? 24 : 0;
  for (const ViewEntry& view : AllViews())
    if (view.draw) view.draw();
  return 0;
}
