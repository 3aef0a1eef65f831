/*
 * Builds JSON text by appending: the typed adders turn their value into JSON and hand it to Raw,
 * which writes comma, key and colon. The text stays unclosed until Done returns a closed copy, so
 * an object can be read or nested and still grow afterwards. Absent values appear as null rather
 * than being left out, and a key added twice appears twice.
 */
#include "JsonObject.h"

#include <QByteArrayView>
#include <QString>
#include <charconv>
#include <cmath>
#include <cstdio>

JsonObject& JsonObject::Int(const char* key, std::optional<std::int64_t> value) {
  return Raw(key, value ? std::to_string(*value) : "null");
}

JsonObject& JsonObject::Number(const char* key, std::optional<double> value, int decimals) {
  return Raw(key, value ? Rounded(*value, decimals) : "null");
}

JsonObject& JsonObject::Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }

JsonObject& JsonObject::Text(const char* key, const std::optional<std::string>& value) {
  return Raw(key, value ? Quoted(*value) : "null");
}

JsonObject& JsonObject::Texts(const char* key, const std::vector<std::string>& values) {
  std::string list = "[";
  // A list longer than its opening bracket already holds an element and needs a comma; an empty
  // vector gives [].
  for (const std::string& v : values) list += (list.size() > 1 ? "," : "") + Quoted(v);
  return Raw(key, list + "]");
}

JsonObject& JsonObject::Object(const char* key, const JsonObject& value) { return Raw(key, value.Done()); }

JsonObject& JsonObject::Objects(const char* key, const std::vector<JsonObject>& values) {
  std::string list = "[";
  for (const JsonObject& v : values) list += (list.size() > 1 ? "," : "") + v.Done();
  return Raw(key, list + "]");
}

// value must already be JSON, since it goes in unescaped; only the key is quoted here.
JsonObject& JsonObject::Raw(const char* key, const std::string& value) {
  // A length of 1 is the bare opening brace, so the first key gets no comma.
  if (text_.size() > 1) text_ += ',';
  text_ += Quoted(key);
  text_ += ':';
  text_ += value;
  return *this;
}

std::string JsonObject::Rounded(double value, int decimals) {
  if (!std::isfinite(value)) return "null";
  const double scale = std::pow(10.0, decimals);
  // With one decimal, 12.34 becomes 123.4, then 123, then 12.3; -0.04 becomes a negative zero,
  // which the next line replaces.
  double r = std::round(value * scale) / scale;
  if (r == 0) r = 0;  // no "-0"
  // In fixed notation the largest doubles need 309 digits before the point.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, r, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

std::string JsonObject::Quoted(const std::string& text) {
  std::string decoded;
  if (!QByteArrayView(text).isValidUtf8()) decoded = QString::fromStdString(text).toStdString();
  // decoded stays empty for valid text, and the reference then names the original without a copy.
  const std::string& utf8 = decoded.empty() ? text : decoded;
  std::string out = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative; without the cast it would
        // count as a control character.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}
