// A rectangle in screen pixels, as drawn: where a widget put itself in this frame. The
// accessibility tree reports these as its parts' bounds.
#pragma once

namespace zel {

struct drawnRect {
  float X = 0, Y = 0, W = 0, H = 0;
  bool operator==(const drawnRect&) const = default;
};

}  // namespace zel
