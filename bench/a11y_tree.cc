// What the accessibility layer adds to each drawn frame while a reader is connected: building
// the window's tree from its records and diffing it with the last one, with twelve targets in
// the grid (the most a run shows at once without scrolling far). Two kinds of frame: an
// unchanged one (hover, animation) and one where the grid's cursor moved.
//
//   cmake --build build --target a11y_tree_bench && build/bench/a11y_tree_bench [frames]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gui/a11y/fixture_test.h"
#include "gui/a11y/tree.h"
#include "gui/widgets/keyboard.h"

namespace {

// CPU time of this thread: on a shared machine the wall clock would count other programs.
double cpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

double nsPerFrame(int frames, zel::mainWindow& w, const zel::a11yLayout& l, bool moveCursor,
                  size_t* events, size_t* nodes) {
  zel::a11yTree last = zel::buildA11yTree(w, l);
  size_t seen = 0;
  double t0 = cpuNanoseconds();
  for (int i = 0; i < frames; ++i) {
    if (moveCursor) w.GridCursor.Column = (w.GridCursor.Column + 1) % 8;
    zel::a11yTree t = zel::buildA11yTree(w, l);
    seen += zel::diffA11yTrees(last, t).size();
    last = std::move(t);
  }
  double ns = cpuNanoseconds() - t0;
  *events = seen;
  *nodes = last.Nodes.size();
  return ns / frames;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  auto w = zel::testWindow(zel::testState::CountingDown, 12);
  zel::a11yLayout l = zel::testLayout(*w);
  zel::setFocus(*w, zel::focusTarget::Grid);
  size_t events = 0, nodes = 0;
  for (bool move : {false, true}) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round)
      best = std::min(best, nsPerFrame(frames, *w, l, move, &events, &nodes));
    std::printf("%-28s %8.0f ns CPU per frame  (%zu nodes, %zu events over %d frames)\n",
                move ? "grid cursor moves" : "nothing changed", best, nodes, events, frames);
  }
  return 0;
}
