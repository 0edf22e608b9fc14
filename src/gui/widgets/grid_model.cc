/*
 * Picks the verdict colours and derives heights from the record count: grownSize asks
 * wantedHeight, which adds the rest of the window to gridHeight.
 */
#include "gui/widgets/grid_model.h"

#include <algorithm>

namespace zel {

cellColors cellColorsFor(int level) {
  switch (level) {
    case 1:
      return {{22, 117, 58}, {5, 59, 28}, {255, 255, 255}};
    case 2:
      return {{194, 65, 12}, {124, 45, 18}, {255, 255, 255}};
    case 3:
      return {{185, 28, 28}, {127, 29, 29}, {255, 255, 255}};
    default:
      return {{75, 85, 99}, {31, 41, 55}, {243, 244, 246}};
  }
}

int gridHeight(int n) {
  // Clamp the count first so a huge list cannot overflow the product.
  int rows = std::clamp(n, 1, 1000);
  // Five rows give 5 * 44 + 86 = 306; eleven would give 570 and are cut to 560.
  return std::clamp(rows * 44 + 86, 120, 560);
}

int wantedHeight(int n) { return std::min(420 + gridHeight(n), 980); }

std::optional<contentSize> grownSize(contentSize current, int n) {
  int want = wantedHeight(n);
  if (want <= current.H) return std::nullopt;
  return contentSize{std::max(current.W, kInitialContent.W), want};
}

}  // namespace zel
