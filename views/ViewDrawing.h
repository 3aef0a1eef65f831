#pragma once
// Drawing one view as the renderer and the service's web view ask for it:
// the counter page and the ticked boxes chosen by the caller, then the view's
// own routine into its image. One routine for both, so their pictures agree.

#include <QImage>
#include <optional>
#include <string_view>
#include <vector>

#include "ViewTable.h"

struct ViewChoice {
  int page = 0;                // CounterPage of views 10..12: 0 or 24
  std::vector<int> ticked{1};  // ticked counter boxes of view 9, 1..48 ("01" as in the form)
};

// Sets CounterPage and the plain controls' ticks, draws the view and returns
// its picture. Throws what the drawing throws (a missing bitmap).
const QImage& DrawChosenView(const ViewEntry& view, const ViewChoice& choice);

// "1,2,17" or "none" as counters 1..48; empty for anything else.
std::optional<std::vector<int>> ParseTickedList(std::string_view text);

// Keeps everything a drawing reads or writes besides the page itself (the
// plant data a page may write back, the chart scales, the counter page and
// boxes, the view pictures) and puts it back when it ends. A caller can so
// draw from other data, or draw without leaving a trace in the live state.
class DrawingStateGuard final {
 public:
  DrawingStateGuard();
  ~DrawingStateGuard();
  DrawingStateGuard(const DrawingStateGuard&) = delete;
  DrawingStateGuard& operator=(const DrawingStateGuard&) = delete;

 private:
  struct Saved;
  Saved* saved_;
};
