// Start-up of the main window up to the first drawn view: building the window
// (address and settings files included), the 10 ms start-up timer, and the day
// curve drawn from the background bitmap. The window reads its files from a
// temporary folder whose address file names 127.0.0.44; no request goes out,
// as the first one is due a second after start-up.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "B_START.h"
#include "ChartPage.h"
#include "PlantFiles.h"

namespace {
void BM_StartUpToFirstDrawnView(benchmark::State& state) {
  QTemporaryDir folder;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(folder.path());
  QFile address(kAddressFileName);
  address.open(QIODevice::WriteOnly);
  address.write("127.0.0.44\r\n");
  address.close();
  for (auto _ : state) {
    TStart window;
    window.show();
    while (ViewId != 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();  // the image control paints the drawing
    benchmark::DoNotOptimize(window.Image1);
  }
  QDir::setCurrent(previous);
}
BENCHMARK(BM_StartUpToFirstDrawnView)->Unit(benchmark::kMillisecond);
}  // namespace
