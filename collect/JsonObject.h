#pragma once
// One compact JSON object built key by key, in the order added, no blanks.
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
  JsonObject& Text(const char* key, const std::optional<std::string>& value);
  JsonObject& Texts(const char* key, const std::vector<std::string>& values);
  JsonObject& Object(const char* key, const JsonObject& value);
  JsonObject& Objects(const char* key, const std::vector<JsonObject>& values);
  std::string Done() const { return text_ + "}"; }

  static std::string Rounded(double value, int decimals);
  static std::string Quoted(const std::string& text);

 private:
  JsonObject& Raw(const char* key, const std::string& value);
  std::string text_ = "{";
};
