// Pixels and device-independent units, and where the window goes on the monitor. No toolkit
// here, so the rules are testable without a display.
#pragma once

#include "gui/widgets/grid_model.h"

namespace zel {

// Content size of the window below which it scrolls instead of shrinking its parts: the grid
// stays 820 wide inside the padding of 10 on each side (the log area's 700 fits in it). The
// height is measured from the layout of the moment (see window.cc).
inline constexpr int kMinContentWidth = 840;

// Units to pixels at the display scale, rounded to the nearest pixel.
int toPixels(float units, float scale);
// Pixels to units at the display scale, rounded to the nearest unit.
int toUnits(int pixels, float scale);

struct screenRect {
  int X = 0, Y = 0, W = 0, H = 0;
  bool operator==(const screenRect&) const = default;
};

// Widths of the window manager's frame around the content area (all 0 without one).
struct frameSize {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The content rectangle moved, and if need be shortened, so that the window with its frame
// lies inside the work area: a window whose bottom would leave it moves up just enough, but
// never so far that its top leaves it; one taller (or wider) than the work area is cut to it.
screenRect keepInside(screenRect content, frameSize frame, screenRect work);

// A content rectangle of w x h centred in the work area (then kept inside it).
screenRect centredIn(int w, int h, frameSize frame, screenRect work);

}  // namespace zel
