#pragma once
// Where a window of its own opens beside the main window: right of it when
// it fits on the screen, else left of it, else on the screen's side with more
// room; never beyond the screen's edges where it fits at all.

#include <QPoint>
#include <QRect>
#include <QSize>

// `main`: the main window's frame; `size`: the new window's frame size;
// `screen`: the screen's available area. Returns the new frame's top-left corner.
QPoint PlaceBeside(const QRect& main, const QSize& size, const QRect& screen);
