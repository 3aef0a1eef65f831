/*
 * Draws a view on request with the caller's page and ticked counters, parses the text form of the
 * ticks, and saves and restores the global drawing state. A caller that must leave the live state
 * untouched creates a DrawingStateGuard before calling DrawChosenView.
 */
#include "ViewDrawing.h"

#include <array>
#include <charconv>

#include "ChartScales.h"
#include "CounterControls.h"
#include "PlantData.h"
#include "PlantTables.h"
#include "ViewImages.h"

// Page and ticks are set before the draw because the routines read them as globals. Needs an entry
// whose draw is not null. The result refers to the live image, so copy it if it must outlast the
// next drawing there or a guard's end.
const QImage& DrawChosenView(const ViewEntry& view, const ViewChoice& choice) {
  CounterPage = choice.page;
  CounterControlState& controls = PlainControls();
  controls.ticked.fill(false);
  for (const int k : choice.ticked)
    if (k >= 1 && k <= kCounters) controls.ticked[std::size_t(k - 1)] = true;
  view.draw();
  return view.image->Bitmap;
}

// "none" gives a present but empty list, while bad input gives no list at all. Repeated numbers
// are kept.
std::optional<std::vector<int>> ParseTickedList(std::string_view text) {
  std::vector<int> ticked;
  if (text == "none") return ticked;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    int k = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), k);
    // Comparing end with the item's end rejects trailing characters such as "3x"; the empty check
    // catches "", "1,,2" and a final comma.
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || k < 1 || k > kCounters) return {};
    ticked.push_back(k);
    if (comma == std::string_view::npos) return ticked;
    text.remove_prefix(comma + 1);
  }
}

namespace {
const std::array<TImage*, 9> kImages{&Image1, &Image12, &Image3, &Image4, &Image5, &Image9, &Image6, &Image11, &Image8};
}  // namespace

// The initialisers copy the globals at the moment the object is created. State that a drawing
// newly changes needs a member here and a line in the destructor.
struct DrawingStateGuard::Saved {
  PlantDataImage data = PlantData;
  std::uint32_t dayPower = DayPowerFullScale, monthEnergy = MonthEnergyFullScale, yearEnergy = YearEnergyFullScale,
                dayEnergy = DayEnergyFullScale;
  float rated = RatedPowerScale;
  std::int32_t startYear = RecordingStartYear;
  int page = CounterPage;
  CounterControlState controls = PlainControls();
  std::array<std::uint32_t, kCounters> yearEnergies = CounterYearEnergy;
  std::array<QImage, 9> pictures;
};

DrawingStateGuard::DrawingStateGuard() : saved_(new Saved) {
  // QImage copies share their pixels until one is written to, so saving all nine pictures is
  // cheap.
  for (std::size_t i = 0; i < kImages.size(); ++i) saved_->pictures[i] = kImages[i]->Bitmap;
}

// Runs on an exception too, so a drawing that throws still leaves the earlier state in place.
DrawingStateGuard::~DrawingStateGuard() {
  PlantData = saved_->data;
  DayPowerFullScale = saved_->dayPower;
  MonthEnergyFullScale = saved_->monthEnergy;
  YearEnergyFullScale = saved_->yearEnergy;
  DayEnergyFullScale = saved_->dayEnergy;
  RatedPowerScale = saved_->rated;
  RecordingStartYear = saved_->startYear;
  CounterPage = saved_->page;
  PlainControls() = saved_->controls;
  CounterYearEnergy = saved_->yearEnergies;
  for (std::size_t i = 0; i < kImages.size(); ++i) kImages[i]->Bitmap = saved_->pictures[i];
  delete saved_;
}
