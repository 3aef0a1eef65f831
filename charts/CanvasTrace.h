#pragma once
// A record of every canvas operation, in order. Tests read the records; the
// renderer writes them as JSON lines:
//   {"op":"lineto","x":56,"y":300,"pen":{"color":"#000000","style":"solid","width":2}}

#include <string>
#include <vector>

#include "Canvas.h"

struct TraceOp {
  std::string op;  // load moveto lineto text rect fillrect floodfill
  int x = 0, y = 0;            // moveto, lineto (end), text, floodfill
  int fromX = 0, fromY = 0;    // lineto: the pen position it started from (not written)
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // rect
  TRect rect{0, 0, 0, 0};      // fillrect
  std::string text;            // text: the exact UTF-8 text
  std::string file;            // load: the bitmap's file name without folder
  bool ok = false;             // load
  TColor border = 0;           // floodfill
  TPen pen;
  TBrush brush;
  TFont font;
};

class CanvasTrace {
 public:
  std::vector<TraceOp> ops;
  std::string ToJsonLines() const;
  static std::string ToJson(const TraceOp& op);
};

// The trace being recorded into, or nullptr.
extern CanvasTrace* ActiveTrace;

// Records every canvas operation into `trace` while it lives.
class TraceRecording {
 public:
  explicit TraceRecording(CanvasTrace& trace) : previous_(ActiveTrace) { ActiveTrace = &trace; }
  ~TraceRecording() { ActiveTrace = previous_; }
  TraceRecording(const TraceRecording&) = delete;
  TraceRecording& operator=(const TraceRecording&) = delete;

 private:
  CanvasTrace* previous_;
};

// "#rrggbb" of a colour as drawn.
std::string ColorText(TColor color);
