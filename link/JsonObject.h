#pragma once
// One compact JSON object built key by key, in the order added, no blanks: the
// one writer of the service's payloads and the renderer's trace records.
// Numbers are written with a decimal point whatever the locale.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class JsonObject {
 public:
  JsonObject& Int(const char* key, std::optional<std::int64_t> value);
  // Rounded to `decimals`, shortest form ("12.3", "0"); null for none or not finite.
  JsonObject& Number(const char* key, std::optional<double> value, int decimals);
  JsonObject& Bool(const char* key, bool value);
  JsonObject& Text(const char* key, const std::optional<std::string>& value);
  JsonObject& Texts(const char* key, const std::vector<std::string>& values);
  JsonObject& Object(const char* key, const JsonObject& value);
  JsonObject& Objects(const char* key, const std::vector<JsonObject>& values);
  std::string Done() const { return text_ + "}"; }

  static std::string Rounded(double value, int decimals);
  // A JSON string: quote and backslash escaped, \b \f \n \r \t as such, other
  // control characters as \u00xx; text outside ASCII stays UTF-8, and bytes
  // that are not UTF-8 become U+FFFD, so the result is always valid JSON.
  static std::string Quoted(const std::string& text);

 private:
  JsonObject& Raw(const char* key, const std::string& value);
  std::string text_ = "{";
};
