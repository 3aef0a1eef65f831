#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <limits>

#include "JsonObject.h"

namespace {

// A string value as Qt's own JSON writer writes it, the reference for escaping.
std::string QtQuoted(const std::string& text) {
  const QByteArray array = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2).toStdString();
}

TEST(JsonObjectTest, TextsAreEscapedAsQtWritesThemAndStayValidJson) {
  const std::string texts[] = {
      "",
      "plain",
      "Mär \"x\" °C",
      "a\\b/c",
      std::string("nul\0here", 8),
      "\b\f\n\r\t\x01\x1f\x7f",
      "\xff",              // not UTF-8 at all
      "ab\xc3",            // cut in the middle of a character
      "\xe2\x82",          // cut three-byte character
      "\xc0\xaf",          // overlong slash
      "\xed\xa0\x80",      // an encoded surrogate
      "\xf4\x90\x80\x80",  // beyond U+10FFFF
      "ok \xe2\x82\xac \xf0\x9f\x8c\x9e",
  };
  for (const std::string& text : texts) {
    const std::string quoted = JsonObject::Quoted(text);
    EXPECT_EQ(quoted, QtQuoted(text)) << text;
    const std::string doc = "[" + quoted + "]";
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(QByteArray::fromStdString(doc), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << doc;
    EXPECT_EQ(parsed.array().at(0).toString(), QString::fromStdString(text)) << doc;
  }
  EXPECT_EQ(JsonObject::Quoted("a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")");
  EXPECT_EQ(JsonObject::Quoted("\xff"), "\"\xef\xbf\xbd\"");
}

TEST(JsonObjectTest, KeysInOrderNoBlanksNullForNone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string json =
      JsonObject()
          .Text("t", "x")
          .Text("none", std::nullopt)
          .Int("i", -5)
          .Int("n", std::nullopt)
          .Number("r", 2.0 / 3, 2)
          .Number("z", -0.001, 2)
          .Number("nan", nan, 2)
          .Number("inf", INFINITY, 1)
          .Bool("b", false)
          .Texts("l", {"a", "b\"c"})
          .Texts("e", {})
          .Object("o", JsonObject().Int("k", 1))
          .Objects("os", {JsonObject(), JsonObject().Bool("y", true)})
          .Done();
  EXPECT_EQ(json,
            R"({"t":"x","none":null,"i":-5,"n":null,"r":0.67,"z":0,"nan":null,"inf":null,"b":false,)"
            R"("l":["a","b\"c"],"e":[],"o":{"k":1},"os":[{},{"y":true}]})");
}

}  // namespace
