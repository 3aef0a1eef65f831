#include "CanvasTrace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cstdio>

CanvasTrace* ActiveTrace = nullptr;

std::string ColorText(TColor color) {
  const QRgb rgb = ResolveColor(color);
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", qRed(rgb), qGreen(rgb), qBlue(rgb));
  return text;
}

namespace {
// QJsonObject keeps its keys sorted by name; a trace record keeps the order
// op, position, text, pen, font, brush. So a record is written key by key,
// every text from outside (escaping included) by QJsonDocument in compact form.
class Record {
 public:
  Record& Add(const char* key, const QString& text) { return AddJson(key, Compact(text)); }
  // Names and colours of this file's own ("lineto", "#ff0000"): nothing to escape.
  Record& AddName(const char* key, const std::string& name) { return AddJson(key, '"' + QByteArray::fromStdString(name) + '"'); }
  Record& Add(const char* key, int number) { return AddJson(key, QByteArray::number(number)); }
  Record& Add(const char* key, bool flag) { return AddJson(key, flag ? "true" : "false"); }
  Record& Add(const char* key, const Record& object) { return AddJson(key, object.Json()); }
  QByteArray Json() const { return text_ + '}'; }

 private:
  // A string value as QJsonDocument writes it, escapes included.
  static QByteArray Compact(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);  // the value without the array's brackets
  }
  // Keys are this file's own plain names and need no escaping.
  Record& AddJson(const char* key, const QByteArray& json) {
    if (text_.size() > 1) text_ += ',';
    text_ += '"';
    text_ += key;
    text_ += "\":";
    text_ += json;
    return *this;
  }
  QByteArray text_ = "{";
};

Record Pen(const TPen& p) {
  return Record().AddName("color", ColorText(p.Color)).AddName("style", p.Style == psDot ? "dot" : "solid").Add("width", p.Width);
}

Record Brush(const TBrush& b) {
  return Record().AddName("color", ColorText(b.Color)).AddName("style", b.Style == bsClear ? "clear" : "solid");
}

Record Font(const TFont& f) {
  return Record()
      .Add("name", QString::fromStdString(f.Name))
      .Add("height", f.Height)
      .AddName("color", ColorText(f.Color))
      .Add("fixed", f.Pitch == fpFixed);
}
}  // namespace

std::string CanvasTrace::ToJson(const TraceOp& o) {
  Record r;
  r.AddName("op", o.op);
  if (o.op == "load") {
    r.Add("file", QString::fromStdString(o.file)).Add("ok", o.ok);
  } else if (o.op == "moveto") {
    r.Add("x", o.x).Add("y", o.y);
  } else if (o.op == "lineto") {
    r.Add("x", o.x).Add("y", o.y).Add("pen", Pen(o.pen));
  } else if (o.op == "text") {
    r.Add("x", o.x).Add("y", o.y).Add("text", QString::fromStdString(o.text)).Add("font", Font(o.font));
    r.Add("brush", Brush(o.brush));
  } else if (o.op == "rect") {
    r.Add("x1", o.x1).Add("y1", o.y1).Add("x2", o.x2).Add("y2", o.y2).Add("pen", Pen(o.pen));
    r.Add("brush", Brush(o.brush));
  } else if (o.op == "fillrect") {
    r.Add("left", o.rect.Left).Add("top", o.rect.Top).Add("right", o.rect.Right).Add("bottom", o.rect.Bottom);
    r.Add("brush", Brush(o.brush));
  } else if (o.op == "floodfill") {
    r.Add("x", o.x).Add("y", o.y).AddName("border", ColorText(o.border)).Add("brush", Brush(o.brush));
  }
  return r.Json().toStdString();
}

std::string CanvasTrace::ToJsonLines() const {
  std::string out;
  for (const TraceOp& o : ops) out += ToJson(o) + "\n";
  return out;
}
