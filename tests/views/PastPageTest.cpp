// A past page leaves the live pages' drawing state exactly as it found it.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "ChartScales.h"
#include "CounterControls.h"
#include "DrawingState.h"
#include "PastPage.h"
#include "PlantData.h"
#include "PlantTables.h"
#include "TestSupport.h"
#include "Unit11.h"
#include "Unit8.h"
#include "ViewTable.h"

namespace {
class PastPageTest : public PlantTest {};

// A value unlike anything a drawing derives, distinct per member.
PageDrawingState Markers() {
  PageDrawingState m;
  m.charts = {0xA5A50001u, 0xA5A50002u, 0xA5A50003u, 0xA5A50004u, 12345.5f, -7001};
  for (std::size_t i = 0; i < m.views.counterYearEnergy.size(); ++i)
    m.views.counterYearEnergy[i] = 0x5A5A0000u + std::uint32_t(i);
  m.views.minuteScale = 0xA5A50005u;
  m.views.counterBarPeak = 0xA5A50006u;
  m.views.counterBarScale = -7002;
  m.views.counterPage = 0;  // the past pages below are drawn on page 24
  return m;
}

// Every figure, read through the names the pages use.
std::vector<std::pair<std::string, double>> NamedFigures() {
  std::vector<std::pair<std::string, double>> out = {
      {"DayPowerFullScale", DayPowerFullScale},     {"MonthEnergyFullScale", MonthEnergyFullScale},
      {"YearEnergyFullScale", YearEnergyFullScale}, {"DayEnergyFullScale", DayEnergyFullScale},
      {"RatedPowerScale", RatedPowerScale},         {"RecordingStartYear", RecordingStartYear},
      {"MinuteScale", MinuteScale},                 {"CounterBarPeak", CounterBarPeak},
      {"CounterBarScale", CounterBarScale},         {"CounterPage", CounterPage}};
  for (std::size_t i = 0; i < CounterYearEnergy.size(); ++i)
    out.emplace_back("CounterYearEnergy[" + std::to_string(i) + "]", CounterYearEnergy[i]);
  return out;
}

PlantDataImage PastImage() {
  FillRandomWords(5);
  PlantData.SetWord(5, 38, 123);  // a rated power unlike the markers' scales
  PlantDataImage image = PlantData;
  PlantData.Clear();
  return image;
}

TEST_F(PastPageTest, EveryFigureOfTheDrawingStateComesBackAfterEachPage) {
  const PlantDataImage past = PastImage();
  std::array<bool, kCounters> ticked;
  ticked.fill(true);
  for (const ViewEntry& view : AllViews()) {
    RestoreDrawingState(Markers());
    const auto before = NamedFigures();
    DrawPastPage(past, view.viewId, 24, ticked);
    EXPECT_EQ(NamedFigures(), before) << "view " << view.viewId;
  }
}

// Without the save, the same drawings overwrite every figure: the test above
// would see a figure a past page forgot.
TEST_F(PastPageTest, TheSameDrawingsOnTheLiveStateOverwriteEveryFigure) {
  RestoreDrawingState(Markers());
  const auto markers = NamedFigures();
  PlantData = PastImage();
  DeriveChartScales();
  CounterPage = 24;
  for (const ViewEntry& view : AllViews()) view.draw();
  const auto drawn = NamedFigures();
  ASSERT_EQ(drawn.size(), markers.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_NE(drawn[i].second, markers[i].second) << drawn[i].first;
}
}  // namespace
