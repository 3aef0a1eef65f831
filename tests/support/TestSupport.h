#pragma once
// Shared test helpers: a fresh PlantData per test, words set by block and
// word, and lookups into a canvas trace.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CanvasTrace.h"

class QString;

// Resets PlantData, the chart scales, the counter page and controls, and
// points the pages at the repository's background bitmaps.
class PlantTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static void SetWord(int block, int word, std::uint32_t value);
  static void SetLinear16(int index, std::uint16_t value);
  static void SetLinear16B(int index, std::uint16_t value);
};

// Runs draw() while recording, returns the trace.
template <class F>
CanvasTrace TraceOf(F&& draw) {
  CanvasTrace trace;
  TraceRecording recording(trace);
  draw();
  return trace;
}

std::vector<TraceOp> OpsOf(const CanvasTrace& trace, const std::string& op);
std::vector<std::string> TextsOf(const CanvasTrace& trace);
// The text operation at (x, y), or nullptr.
const TraceOp* TextAt(const CanvasTrace& trace, int x, int y);
// The first text operation with this text, or nullptr.
const TraceOp* FindText(const CanvasTrace& trace, const std::string& text);
bool HasLine(const CanvasTrace& trace, int x0, int y0, int x1, int y1);

// Pixel colour as (r, g, b) packed 0xRRGGBB.
std::uint32_t PixelRgb(const TImage& image, int x, int y);
// The RGB value a TColor is drawn with, packed 0xRRGGBB.
std::uint32_t Rgb(TColor color);
// Fills every word of PlantData (blocks 1..31) with a value or random words.
void FillAllWords(std::uint16_t value);
// Runs the event loop until no exchange with the logger is pending and
// nothing waits behind one (at most timeoutMs); false when it did not end.
bool WaitForLink(int timeoutMs = 30000);
void FillRandomWords(unsigned seed);

// The number of pages pdfinfo reads from a PDF file; -1 when it reads none.
int PdfPageCount(const QString& path);
