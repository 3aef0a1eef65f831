// The web view's German figures: decimal comma, dates and times, counted nouns.
#include <gtest/gtest.h>

#include "GermanFormat.h"

namespace {
TEST(GermanFormatTest, GermanFigures) {
  const struct {
    QString shown, expected;
  } cases[] = {
      {GermanNumber(78.54, 1), "78,5"},
      {GermanNumber(12345.678, 2), "12345,68"},  // no thousands separator
      {GermanNumber(-0.25, 2), "-0,25"},
      {GermanNumber(17, 0), "17"},
      {GermanDate(QDate(2026, 6, 1)), "01.06.2026"},
      {GermanTime("2026-06-21T12:08"), "21.06.2026 12:08"},
      {GermanTime("2026-06-21"), "2026-06-21"},  // not a minute: as it stands
      {Counted(0, "Anlage", "Anlagen"), "0 Anlagen"},
      {Counted(1, "Anlage", "Anlagen"), "1 Anlage"},
      {Counted(2, "Zeile wartet", "Zeilen warten"), "2 Zeilen warten"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected);
}
}  // namespace
