/*
 * Turns recorded canvas operations into JSON text, one object per line. ToJsonLines walks ops in
 * recorded order and hands each to ToJson, which picks the fields by op name and gets pen, brush
 * and font objects from the helpers. Colours go through ColorText, so the output holds resolved
 * RGB values.
 */
#include "CanvasTrace.h"

#include <cstdio>

#include "JsonObject.h"

// Recordings nest as long as they end in reverse order, since each puts back the trace it found
// here.
CanvasTrace* ActiveTrace = nullptr;

std::string ColorText(TColor color) {
  const QRgb rgb = ResolveColor(color);
  // Holds the hash sign, six hex digits and the terminating null exactly.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(rgb), qGreen(rgb), qBlue(rgb));
  return text;
}

namespace {
JsonObject Pen(const TPen& p) {
  return JsonObject().Text("color", ColorText(p.Color)).Text("style", p.Style == psDot ? "dot" : "solid").Int("width", p.Width);
}

JsonObject Brush(const TBrush& b) {
  return JsonObject().Text("color", ColorText(b.Color)).Text("style", b.Style == bsClear ? "clear" : "solid");
}

JsonObject Font(const TFont& f) {
  return JsonObject()
      .Text("name", f.Name)
      .Int("height", f.Height)
      .Text("color", ColorText(f.Color))
      .Bool("fixed", f.Pitch == fpFixed);
}
}  // namespace

// Keys in the order op, position, text, pen, font, brush.
std::string CanvasTrace::ToJson(const TraceOp& o) {
  JsonObject r;
  r.Text("op", o.op);
  if (o.op == "load") {
    r.Text("file", o.file).Bool("ok", o.ok);
  } else if (o.op == "moveto") {
    r.Int("x", o.x).Int("y", o.y);
  } else if (o.op == "lineto") {
    r.Int("x", o.x).Int("y", o.y).Object("pen", Pen(o.pen));
  } else if (o.op == "text") {
    r.Int("x", o.x).Int("y", o.y).Text("text", o.text).Object("font", Font(o.font)).Object("brush", Brush(o.brush));
  } else if (o.op == "rect") {
    r.Int("x1", o.x1).Int("y1", o.y1).Int("x2", o.x2).Int("y2", o.y2).Object("pen", Pen(o.pen));
    r.Object("brush", Brush(o.brush));
  } else if (o.op == "fillrect") {
    r.Int("left", o.rect.Left).Int("top", o.rect.Top).Int("right", o.rect.Right).Int("bottom", o.rect.Bottom);
    r.Object("brush", Brush(o.brush));
  } else if (o.op == "floodfill") {
    r.Int("x", o.x).Int("y", o.y).Text("border", ColorText(o.border)).Object("brush", Brush(o.brush));
  }
  // An op name matched by no branch leaves with its name alone.
  return r.Done();
}

// An empty trace gives an empty string; otherwise the last line ends in a newline too.
std::string CanvasTrace::ToJsonLines() const {
  std::string out;
  for (const TraceOp& o : ops) out += ToJson(o) + "\n";
  return out;
}
