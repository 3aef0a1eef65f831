#pragma once
// Every view the window can show, by its ViewId: the image it draws on, its
// background bitmap and its drawing routine. The window's menu handlers, its
// refresh and the renderer all look views up here.

#include <span>

#include "Canvas.h"

struct ViewEntry {
  int viewId;          // 1..7, 9..12 (8 is the settings panel, no drawing)
  TImage* image;
  const char* bitmap;  // background of the page
  void (*draw)();      // nullptr while the view is not built yet
};

std::span<const ViewEntry> AllViews();
// The entry of a ViewId, or nullptr (8 and unknown numbers).
const ViewEntry* FindView(int viewId);
// The view's name as the menu "Anlagendaten" lists it; "" for unknown numbers.
const char* ViewCaption(int viewId);
