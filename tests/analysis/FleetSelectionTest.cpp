// Which plants the fleet shows and in what order (quorvan-archive fleet and /fleet).
#include <gtest/gtest.h>

#include "FleetSelection.h"

namespace {
// Only the four fields the selection is tested on are set; a nullopt ratio makes a plant that has
// none.
FleetRow Row(const char* plant, std::optional<double> ratio, double lost, std::vector<std::string> problems = {}) {
  FleetRow r;
  r.plant = QString::fromLatin1(plant);
  r.ratio30d = ratio;
  r.lostKwh30d = lost;
  r.problems = std::move(problems);
  return r;
}

// The values are chosen to collide: dach and carport share the ratio 0.81, halle_2 and dach-sued
// both lost 40 kWh, so the tie rules show. The capital in Scheune puts it first by name, as that
// order is case-sensitive, while the text filter finds dach with "DACH".
std::vector<FleetRow> Plants() {
  return {Row("dach", 0.81, 12.0), Row("Scheune", std::nullopt, 0.0), Row("halle_2", 0.62, 40.0, {"logger"}),
          Row("carport", 0.81, 3.0, {"inverter_2", "performance"}), Row("dach-sued", 0.74, 40.0)};
}

// Joins the plants in their order with single spaces, so one string comparison checks both choice
// and order; no rows give "".
std::string Names(const std::vector<FleetRow>& rows) {
  std::string out;
  for (const FleetRow& r : rows) out += (out.empty() ? "" : " ") + r.plant.toStdString();
  return out;
}
}  // namespace

TEST(FleetSelection, OrdersFiltersAndPages) {
  // Selection fields run: sort, only plants with problems, name filter, offset, limit. Omitted
  // ones keep defaults that let all five plants through.
  const struct {
    FleetSelection selection;
    const char* names;
  } cases[] = {
      // Ties fall back to the name; a plant without a ratio comes last.
      {{FleetSort::Ratio}, "halle_2 dach-sued carport dach Scheune"},
      {{FleetSort::Lost}, "dach-sued halle_2 dach carport Scheune"},
      {{FleetSort::Problem}, "carport halle_2 dach-sued dach Scheune"},
      {{FleetSort::Name}, "Scheune carport dach dach-sued halle_2"},
      {{FleetSort::Ratio, true}, "halle_2 carport"},
      {{FleetSort::Name, false, "DACH"}, "dach dach-sued"},
      {{FleetSort::Name, false, "scheune"}, "Scheune"},
      {{FleetSort::Ratio, false, "", 0, 2}, "halle_2 dach-sued"},
      {{FleetSort::Ratio, false, "", 3, 50}, "dach Scheune"},
      {{FleetSort::Ratio, false, "", 9, 50}, ""},
      {{FleetSort::Name, true, "nirgends"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    // 99 exceeds the five plants, so the bound below fails if SelectFleet leaves the count
    // unwritten.
    std::size_t matching = 99;
    EXPECT_EQ(Names(SelectFleet(Plants(), c.selection, &matching)), c.names);
    EXPECT_LE(matching, Plants().size());
  }
  std::size_t matching = 0;
  SelectFleet(Plants(), {FleetSort::Ratio, false, "", 3, 1}, &matching);
  EXPECT_EQ(matching, 5u);  // counted before the page is cut
}

TEST(FleetSelection, SortWords) {
  EXPECT_EQ(FleetSortNamed("pr"), FleetSort::Ratio);
  EXPECT_EQ(FleetSortNamed("lost"), FleetSort::Lost);
  EXPECT_EQ(FleetSortNamed("problem"), FleetSort::Problem);
  EXPECT_EQ(FleetSortNamed("name"), FleetSort::Name);
  // Words must match exactly: neither case nor a trailing space is forgiven.
  for (const char* bad : {"", "PR", "ratio", "pr "}) EXPECT_FALSE(FleetSortNamed(bad)) << bad;
}
