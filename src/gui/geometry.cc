/*
 * Converts between units and pixels and places a content rectangle so that its frame fits the work
 * area; centredIn computes only a position and leaves the limits to keepInside.
 */
#include "gui/geometry.h"

#include <algorithm>
#include <cmath>

namespace zel {

int toPixels(float units, float scale) { return static_cast<int>(std::lround(units * scale)); }

int toUnits(int pixels, float scale) {
  return scale > 0.0f ? static_cast<int>(std::lround(pixels / scale)) : pixels;
}

screenRect keepInside(screenRect c, frameSize f, screenRect work) {
  // The size is cut first because the edge limits below use it; it stays at least 1 even where the
  // frame alone fills the work area.
  c.W = std::max(1, std::min(c.W, work.W - f.Left - f.Right));
  c.H = std::max(1, std::min(c.H, work.H - f.Top - f.Bottom));
  // Right and bottom edges first, then left and top, so the top-left corner wins.
  c.X = std::min(c.X, work.X + work.W - f.Right - c.W);
  c.Y = std::min(c.Y, work.Y + work.H - f.Bottom - c.H);
  c.X = std::max(c.X, work.X + f.Left);
  c.Y = std::max(c.Y, work.Y + f.Top);
  return c;
}

screenRect centredIn(int w, int h, frameSize f, screenRect work) {
  int outerW = w + f.Left + f.Right, outerH = h + f.Top + f.Bottom;
  screenRect c{work.X + (work.W - outerW) / 2 + f.Left, work.Y + (work.H - outerH) / 2 + f.Top, w,
               h};
  return keepInside(c, f, work);
}

}  // namespace zel
