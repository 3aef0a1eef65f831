#pragma once
// Draws a page from another image than the live one (a past day rebuilt from
// the archive) without touching what the live pages draw from: PlantData, the
// chart scales, the views' own figures, the view pictures, the counter page
// and controls, ScratchText and the active trace are saved before and put back
// after the drawing, also when it throws.

#include <QImage>
#include <array>

#include "CounterControls.h"
#include "PlantData.h"

struct PastPage {
  QImage picture;             // the drawn page
  bool moreCounters = false;  // the page asked for "weitere Zähler" (more than 24 counters)
};

// Draws view `viewId` (1..7, 9..12) of `image`, with the chart scales derived
// from it, counter page `counterPage` (0 or 24) and the minute course's ticked
// counters. Throws what the drawing throws (a missing bitmap) and
// std::invalid_argument for a ViewId without a page.
PastPage DrawPastPage(const PlantDataImage& image, int viewId, int counterPage,
                      const std::array<bool, kCounters>& ticked);
