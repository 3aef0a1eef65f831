/*
 * Puts the global plant data, link state, scales and controls into a known state before a test,
 * and reads the results back out of canvas traces, images and PDF files. The fixture must run
 * first, because the fill helpers and the setters write straight into the one PlantData that the
 * drawing code shares.
 */
#include "TestSupport.h"

#include <QProcess>
#include <QTest>
#include <QString>
#include <random>

#include "ChartPage.h"
#include "ChartScales.h"
#include "CounterControls.h"
#include "LinkHealth.h"
#include "PlantData.h"
#include "UdpExchange.h"

void PlantTest::SetUp() {
  PlantData.Clear();
  LinkHealth.Clear();
  ResetChartScales();
  CounterPage = 0;
  PlainControls() = CounterControlState{};
  SetControls(nullptr);
  ProgramFolder = std::string(QUORVAN_ASSET_DIR) + "/";
}

void PlantTest::TearDown() { PlantData.Clear(); }

void PlantTest::SetWord(int block, int word, std::uint32_t value) { PlantData.SetWord(block, word, value); }
void PlantTest::SetLinear16(int index, std::uint16_t value) { PlantData.Area16.at(std::size_t(index)) = value; }
void PlantTest::SetLinear16B(int index, std::uint16_t value) { PlantData.Area16B.at(std::size_t(index)) = value; }

// Returns copies in drawing order, so the result outlives the trace.
std::vector<TraceOp> OpsOf(const CanvasTrace& trace, const std::string& op) {
  std::vector<TraceOp> out;
  for (const TraceOp& o : trace.ops)
    if (o.op == op) out.push_back(o);
  return out;
}

std::vector<std::string> TextsOf(const CanvasTrace& trace) {
  std::vector<std::string> out;
  for (const TraceOp& o : trace.ops)
    if (o.op == "text") out.push_back(o.text);
  return out;
}

// The pointer leads into trace.ops and dangles once the trace is gone or changed, so keep the
// trace in a named variable.
const TraceOp* TextAt(const CanvasTrace& trace, int x, int y) {
  for (const TraceOp& o : trace.ops)
    if (o.op == "text" && o.x == x && o.y == y) return &o;
  return nullptr;
}

const TraceOp* FindText(const CanvasTrace& trace, const std::string& text) {
  for (const TraceOp& o : trace.ops)
    if (o.op == "text" && o.text == text) return &o;
  return nullptr;
}

// Direction counts: a line drawn from the second point to the first does not match.
bool HasLine(const CanvasTrace& trace, int x0, int y0, int x1, int y1) {
  for (const TraceOp& o : trace.ops)
    if (o.op == "lineto" && o.fromX == x0 && o.fromY == y0 && o.x == x1 && o.y == y1) return true;
  return false;
}

// The mask drops the alpha byte, so 0xFF102030 compares as 0x102030.
std::uint32_t PixelRgb(const TImage& image, int x, int y) { return image.Bitmap.pixel(x, y) & 0xFFFFFFu; }

std::uint32_t Rgb(TColor color) { return ResolveColor(color) & 0xFFFFFFu; }

void FillAllWords(std::uint16_t value) {
  for (int b = 1; b <= kLastBlock; ++b)
    for (int w = 0; w < kWordsPerBlock; ++w) PlantData.SetWord(b, w, value);
  PlantData.Area16.fill(value);
}

// mt19937 yields the same sequence for a seed on every platform, so a failing seed can be
// replayed.
void FillRandomWords(unsigned seed) {
  std::mt19937 rng(seed);
  for (int b = 1; b <= kLastBlock; ++b)
    for (int w = 0; w < kWordsPerBlock; ++w) PlantData.SetWord(b, w, rng() & 0xFFFF);
  for (int i = 1700; i < kArea16Slots; ++i) PlantData.Area16[std::size_t(i)] = std::uint16_t(rng());
}

int PdfPageCount(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {path});
  // A missing pdfinfo also ends here, since waitForFinished returns false when the process never
  // started.
  if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}

bool WaitForLink(int timeoutMs) {
  // Both conditions are needed, as a waiting job may still start once the pending exchange ends.
  return QTest::qWaitFor([] { return !ExchangePending() && LinkJobsWaiting() == 0; }, timeoutMs);
}
