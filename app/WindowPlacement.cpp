/*
 * Chooses x from the free columns beside the main window, then y, and finally clamps both to the
 * screen's top-left corner.
 */
#include "WindowPlacement.h"

#include <algorithm>

QPoint PlaceBeside(const QRect& main, const QSize& size, const QRect& screen) {
  // QRect::right() is the last column inside: a left of 100 with width 800 gives 899, so right is
  // 900.
  const int right = main.right() + 1, left = main.left() - size.width();
  const int lastX = screen.right() + 1 - size.width();
  int x = 0;
  if (right <= lastX) x = right;
  else if (left >= screen.left()) x = left;
  else x = screen.right() - main.right() >= main.left() - screen.left() ? lastX : screen.left();
  const int lastY = screen.bottom() + 1 - size.height();
  const int y = std::min(main.top(), lastY);
  // Larger than the screen: its top-left corner stays on it.
  return {std::max(x, screen.left()), std::max(y, screen.top())};
}
