/*
 * Runs a live view's own draw function against a foreign plant image by swapping the globals it
 * reads. An unknown id throws before anything is swapped. After that a scope guard holds the old
 * state, the past image and a local set of controls take its place, and the guard's destructor
 * swaps back on return or on an exception.
 */
#include "PastPage.h"

#include <stdexcept>
#include <string>

#include "CanvasTrace.h"
#include "DrawingState.h"
#include "ScratchText.h"
#include "ViewTable.h"

namespace {
// Everything a page's drawing reads or writes, as it stood.
class SavedDrawingState {
 public:
  explicit SavedDrawingState(TImage& image)
      : image_(image),
        bitmap_(image.Bitmap),
        pen_(image.Canvas.Pen),
        brush_(image.Canvas.Brush),
        font_(image.Canvas.Font),
        penX_(image.Canvas.PenX()),
        penY_(image.Canvas.PenY()),
        plantData_(PlantData),
        drawing_(CurrentDrawingState()),
        controls_(&Controls()),
        scratch_(ScratchText),
        trace_(ActiveTrace) {
    ActiveTrace = nullptr;  // a past page is no part of a live trace
  }

  ~SavedDrawingState() {
    image_.Bitmap = bitmap_;
    image_.Canvas.MoveTo(penX_, penY_);
    image_.Canvas.Pen = pen_;
    image_.Canvas.Brush = brush_;
    image_.Canvas.Font = font_;
    PlantData = plantData_;
    RestoreDrawingState(drawing_);
    SetControls(controls_);
    ScratchText = scratch_;
    ActiveTrace = trace_;
  }

  SavedDrawingState(const SavedDrawingState&) = delete;
  SavedDrawingState& operator=(const SavedDrawingState&) = delete;

 private:
  TImage& image_;
  QImage bitmap_;
  TPen pen_;
  TBrush brush_;
  TFont font_;
  int penX_, penY_;
  PlantDataImage plantData_;
  PageDrawingState drawing_;
  // Only the pointer is kept: the drawing works on other controls, so the live object needs no
  // copy.
  CounterControls* controls_;
  std::string scratch_;
  CanvasTrace* trace_;
};
}  // namespace

PastPage DrawPastPage(const PlantDataImage& image, int viewId, int counterPage,
                      const std::array<bool, kCounters>& ticked) {
  const ViewEntry* view = FindView(viewId);
  if (!view || !view->draw) throw std::invalid_argument("no page " + std::to_string(viewId));

  // Must stand before the first change below. The result is built before this object is destroyed,
  // so it still sees the past page.
  const SavedDrawingState saved(*view->image);
  CounterControlState controls;
  controls.ticked = ticked;
  SetControls(&controls);
  CounterPage = counterPage;
  PlantData = image;
  // Needs the new PlantData in place, and the drawing needs these scales.
  DeriveChartScales();
  view->draw();
  return {view->image->Bitmap.copy(), controls.moreCountersVisible};
}
