// Encoding drawn pages as PNG: the program's own writer (FastDeflate, and
// libdeflate at level 1 and 6 in its place) against Qt's PNG writer at its
// default and at quality 100, over the same eleven pages. Counters: bytes per
// page, pages per second.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <cmath>
#include <vector>

#include "ChartPage.h"
#include "ChartScales.h"
#include "PlantData.h"
#include "PngWriter.h"
#include "ViewTable.h"

namespace {
// Eleven pages over three sunny days with a sensor and twelve counters.
const std::vector<QImage>& Pages() {
  static const std::vector<QImage> pages = [] {
    ProgramFolder = std::string(QUORVAN_ASSET_DIR) + "/";
    PlantData.Clear();
    PlantData.SetWord(5, 38, 100);
    PlantData.SetWord(5, 42, 1);
    PlantData.SetWord(5, 37, 12);
    PlantData.SetWord(2, 15, 126);
    PlantData.SetWord(2, 16, 14);
    PlantData.SetWord(2, 24, 40);
    for (int slot = 0; slot < 3; ++slot)
      for (int i = 0; i < 144; ++i) {
        const double sun = std::max(0.0, std::sin((i - 36) * M_PI / 84));
        PlantData.Area16[std::size_t(100 + 144 * slot + i)] = std::uint16_t(80 * sun);
        PlantData.Area16[std::size_t(533 + 144 * slot + i)] = std::uint16_t(950 * sun);
      }
    for (int k = 1; k <= 12; ++k) PlantData.SetWord(3, 40 + k, 2500 + 10 * k);
    DeriveChartScales();
    std::vector<QImage> drawn;
    for (const ViewEntry& view : AllViews()) {
      view.draw();
      drawn.push_back(view.image->Bitmap.copy());
    }
    return drawn;
  }();
  return pages;
}

template <class Encode>
void RunPages(benchmark::State& state, Encode encode) {
  const std::vector<QImage>& pages = Pages();
  std::size_t bytes = 0, count = 0;
  for (auto _ : state)
    for (const QImage& page : pages) {
      const QByteArray png = encode(page);
      benchmark::DoNotOptimize(png.data());
      bytes += std::size_t(png.size());
      ++count;
    }
  state.counters["bytes_per_page"] = double(bytes) / double(std::max<std::size_t>(count, 1));
  state.counters["pages_per_s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
}

void BM_EncodePng(benchmark::State& state) { RunPages(state, [](const QImage& page) { return EncodePng(page); }); }

void BM_PngWriterLevel(benchmark::State& state) {
  PngWriter writer(int(state.range(0)));
  RunPages(state, [&](const QImage& page) { return writer.Encode(page); });
}

void BM_QtPngWriter(benchmark::State& state) {
  const int quality = int(state.range(0));
  RunPages(state, [&](const QImage& page) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG", quality);
    return png;
  });
}
}  // namespace

BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngWriterLevel)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtPngWriter)->Arg(-1)->Arg(100)->Unit(benchmark::kMillisecond);
