// Every view draws any content of the plant data image: all words 0, all
// 0xFFFF and random words, on both counter pages, with derived and start-up
// scales. Run under the sanitizer build, a read outside a table, a division
// by zero or undefined behaviour stops the suite.
#include <gtest/gtest.h>

#include "ChartScales.h"
#include "CounterControls.h"
#include "PlantData.h"
#include "TestSupport.h"
#include "ViewTable.h"

namespace {

struct Pattern {
  const char* name;
  void (*fill)();
};

const Pattern kPatterns[] = {
    {"all zero", [] { FillAllWords(0); }},
    {"all FFFF", [] { FillAllWords(0xFFFF); }},
    {"random 1", [] { FillRandomWords(1); }},
    {"random 2", [] { FillRandomWords(2); }},
    {"random 3", [] { FillRandomWords(3); }},
    {"32-bit slots from a snapshot", [] {
       FillRandomWords(5);
       for (std::size_t i = 0; i < PlantData.Area32.size(); ++i)
         PlantData.Area32[i] = i % 2 ? 0xFFFFFFFFu : std::uint32_t(i * 2654435761u);
     }},
    {"small random", [] {
       FillRandomWords(4);
       for (auto& w : PlantData.Area16) w %= 50;
       for (auto& w : PlantData.Area32) w %= 30;
     }},
};

class ViewsRobustTest : public PlantTest {};

TEST_F(ViewsRobustTest, EveryViewDrawsAnyPlantData) {
  auto& controls = PlainControls();
  for (const ViewEntry& view : AllViews()) {
    if (!view.draw) continue;
    for (const Pattern& p : kPatterns)
      for (const bool derive : {false, true})
        for (const int page : {0, 24}) {
          SCOPED_TRACE(std::string("view ") + std::to_string(view.viewId) + ", " + p.name +
                       (derive ? ", derived scales" : ", start-up scales") + ", page " + std::to_string(page));
          PlantData.Clear();
          ResetChartScales();
          p.fill();
          if (derive) DeriveChartScales();
          CounterPage = page;
          controls.ticked.fill(true);
          EXPECT_NO_THROW(view.draw());
          EXPECT_EQ(view.image->Bitmap.size(), QSize(792, 632));
        }
  }
}

TEST_F(ViewsRobustTest, ViewsDrawnTwiceGiveTheSamePicture) {
  FillRandomWords(9);
  DeriveChartScales();
  for (const ViewEntry& view : AllViews()) {
    if (!view.draw) continue;
    SCOPED_TRACE(view.viewId);
    view.draw();
    const QImage first = view.image->Bitmap;
    view.draw();
    EXPECT_EQ(view.image->Bitmap, first);
  }
}

}  // namespace
