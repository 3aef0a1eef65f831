// Where the "Auswertung" window opens beside the main window.
#include "WindowPlacement.h"

#include <gtest/gtest.h>

namespace {
struct PlacementCase {
  const char* name;
  QRect main;
  QSize size;
  QPoint expected;
};

const QRect kScreen(0, 0, 1920, 1040);

// Each expected corner follows from the numbers. In the first row the main window ends at 100 +
// 800 = 900, and 900 + 1000 still fits in 1920. At x = 400 there are 720 pixels free on the right
// and 400 on the left, so the right is taken and the window pushed back to 1920 - 1000 = 920. A
// bottom at 600 + 660 passes 1040, which raises it to 380.
const PlacementCase kCases[] = {
    {"RightOfIt", {100, 50, 800, 700}, {1000, 660}, {900, 50}},
    {"RightEndingAtTheEdge", {120, 50, 800, 700}, {1000, 660}, {920, 50}},
    {"LeftWhenTheRightIsTooNarrow", {1100, 50, 800, 700}, {1000, 660}, {100, 50}},
    {"NeitherSideOnTheRoomierSide", {400, 50, 800, 700}, {1000, 660}, {920, 50}},
    {"NeitherSideLeftIsRoomier", {800, 50, 800, 700}, {1000, 660}, {0, 50}},
    {"RaisedToStayOnTheScreen", {100, 600, 800, 700}, {1000, 660}, {900, 380}},
    {"LargerThanTheScreen", {0, 0, 800, 700}, {2000, 1200}, {0, 0}},
};

class WindowPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(WindowPlacementTest, Places) {
  const PlacementCase& c = GetParam();
  const QPoint at = PlaceBeside(c.main, c.size, kScreen);
  EXPECT_EQ(at, c.expected) << at.x() << "," << at.y();
  const QRect placed(at, c.size);
  // A window larger than the screen can't be contained in it, so for that row only the corner is
  // checked.
  if (c.size.width() <= kScreen.width() && c.size.height() <= kScreen.height()) {
    EXPECT_TRUE(kScreen.contains(placed));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WindowPlacementTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
