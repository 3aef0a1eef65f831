#include "CanvasTrace.h"

#include <cstdio>

CanvasTrace* ActiveTrace = nullptr;

std::string ColorText(TColor color) {
  const QRgb rgb = ResolveColor(color);
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(rgb), qGreen(rgb), qBlue(rgb));
  return text;
}

namespace {
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

std::string Num(const char* key, int v) { return std::string("\"") + key + "\":" + std::to_string(v); }

std::string PenJson(const TPen& p) {
  return "\"pen\":{\"color\":\"" + ColorText(p.Color) + "\",\"style\":\"" +
         (p.Style == psDot ? "dot" : "solid") + "\",\"width\":" + std::to_string(p.Width) + "}";
}

std::string BrushJson(const TBrush& b) {
  return "\"brush\":{\"color\":\"" + ColorText(b.Color) + "\",\"style\":\"" +
         (b.Style == bsClear ? "clear" : "solid") + "\"}";
}

std::string FontJson(const TFont& f) {
  return "\"font\":{\"name\":" + Quoted(f.Name) + ",\"height\":" + std::to_string(f.Height) +
         ",\"color\":\"" + ColorText(f.Color) + "\",\"fixed\":" + (f.Pitch == fpFixed ? "true" : "false") + "}";
}
}  // namespace

std::string CanvasTrace::ToJson(const TraceOp& o) {
  std::string s = "{\"op\":\"" + o.op + "\"";
  if (o.op == "load") {
    s += ",\"file\":" + Quoted(o.file) + ",\"ok\":" + (o.ok ? "true" : "false");
  } else if (o.op == "moveto") {
    s += "," + Num("x", o.x) + "," + Num("y", o.y);
  } else if (o.op == "lineto") {
    s += "," + Num("x", o.x) + "," + Num("y", o.y) + "," + PenJson(o.pen);
  } else if (o.op == "text") {
    s += "," + Num("x", o.x) + "," + Num("y", o.y) + ",\"text\":" + Quoted(o.text) + "," + FontJson(o.font) +
         "," + BrushJson(o.brush);
  } else if (o.op == "rect") {
    s += "," + Num("x1", o.x1) + "," + Num("y1", o.y1) + "," + Num("x2", o.x2) + "," + Num("y2", o.y2) + "," +
         PenJson(o.pen) + "," + BrushJson(o.brush);
  } else if (o.op == "fillrect") {
    s += "," + Num("left", o.rect.Left) + "," + Num("top", o.rect.Top) + "," + Num("right", o.rect.Right) +
         "," + Num("bottom", o.rect.Bottom) + "," + BrushJson(o.brush);
  } else if (o.op == "floodfill") {
    s += "," + Num("x", o.x) + "," + Num("y", o.y) + ",\"border\":\"" + ColorText(o.border) + "\"," +
         BrushJson(o.brush);
  }
  return s + "}";
}

std::string CanvasTrace::ToJsonLines() const {
  std::string out;
  for (const TraceOp& o : ops) out += ToJson(o) + "\n";
  return out;
}
