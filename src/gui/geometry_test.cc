/*
 * Checks unit conversion, keepInside and centredIn with worked numbers; rectangles give the
 * content's X, Y, W, H and frames their left, top, right, bottom widths, so the outer window is
 * larger than the rectangle by the frame.
 */
#include "gui/geometry.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(Geometry, UnitsAndPixels) {
  EXPECT_EQ(toPixels(860, 1.5f), 1290);
  EXPECT_EQ(toPixels(640, 1.5f), 960);
  EXPECT_EQ(toPixels(980, 1.25f), 1225);
  EXPECT_EQ(toPixels(38, 1.0f), 38);
  EXPECT_EQ(toUnits(1290, 1.5f), 860);
  EXPECT_EQ(toUnits(1225, 1.25f), 980);
  EXPECT_EQ(toUnits(641, 1.0f), 641);
}

TEST(Geometry, TheWindowStaysInsideTheWorkArea) {
  const screenRect screen{0, 0, 1280, 1024};
  // With titled, a content height of 1470 is cut to 1024 - 30 - 4 = 990; the bottom limit 1024 - 4
  // - 990 then gives Y = 30, exactly the frame's top width.
  const frameSize none{}, titled{4, 30, 4, 4};
  struct row {
    const char* name;
    screenRect content;
    frameSize frame;
    screenRect work, want;
  } rows[] = {
      {"fits: unchanged", {210, 192, 860, 640}, none, screen, {210, 192, 860, 640}},
      {"grown past the bottom: moved up just enough",
       {210, 192, 860, 980},
       none,
       screen,
       {210, 44, 860, 980}},
      {"the frame counts", {210, 192, 860, 980}, titled, screen, {210, 40, 860, 980}},
      {"taller than the work area: top kept, height cut",
       {210, 192, 860, 1470},
       titled,
       screen,
       {210, 30, 860, 990}},
      {"wider than the work area", {100, 0, 1290, 960}, none, screen, {0, 0, 1280, 960}},
      {"a task bar at the top", {100, 0, 860, 640}, none, {0, 40, 1280, 984}, {100, 40, 860, 640}},
      {"a monitor left of the primary one",
       {-900, 300, 860, 980},
       none,
       {-1920, 0, 1920, 1080},
       {-900, 100, 860, 980}},
      {"off to the right", {1000, 10, 860, 640}, none, screen, {420, 10, 860, 640}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(keepInside(r.content, r.frame, r.work), r.want);
  }
}

TEST(Geometry, CentredInTheWorkArea) {
  EXPECT_EQ(centredIn(860, 640, {}, {0, 0, 1280, 1024}), (screenRect{210, 192, 860, 640}));
  EXPECT_EQ(centredIn(1290, 960, {}, {0, 0, 1920, 1200}), (screenRect{315, 120, 1290, 960}));
  // The window with its frame is centred, not the content: the outer top is (1024 - 670) / 2 =
  // 177, and the frame's 30 puts the content at Y = 207.
  EXPECT_EQ(centredIn(860, 640, {0, 30, 0, 0}, {0, 0, 1280, 1024}),
            (screenRect{210, 207, 860, 640}));
}

}  // namespace
}  // namespace zel
