// What one more log line costs the window while a run logs: the line through the window's log
// sink onto the UI thread, the log's rows laid out as the drawing does (a fixed advance per
// character stands in for the font), and, with the accessibility layer on, the tree built and compared
// with the last one as after every frame that changed (what the adapter is handed). CPU per
// line over the 100 lines before the 500th and before the 5,000th, and the resident memory
// there. In process, without drawing and without a bus: the window's own share of the cost.
//
//   cmake --build build --target log_append_bench && build/bench/log_append_bench [a11y]
//
// CPU time on a shared machine varies with what else runs; the instructions do not. Under
// callgrind the bench also counts them for the same two stretches of 100 lines:
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/append.%p build/bench/log_append_bench a11y
//   grep -H totals /tmp/append.*.[12]
#include <time.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(s) ((void)(s))
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "gui/a11y/fixture_test.h"
#include "gui/a11y/tree.h"
#include "gui/widgets/log_view.h"

namespace {

double cpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

long residentKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A line as a run logs it: a target, a probe, a figure.
std::string lineFor(int i) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "[%04d] zel-%03d.example.test  TCP 5201  verbunden in %d ms, %d Mbit/s",
                i, i % 600, 3 + i % 40, 90 + i % 11);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const bool a11y = argc > 1 && std::strcmp(argv[1], "a11y") == 0;
  auto w = zel::testWindow(zel::testState::Running, 12);
  zel::a11yLayout l = zel::testLayout(*w);
  zel::LogSink sink = zel::makeLogSink(w);
  zel::drainUI(w->App);
  zel::a11yTree last = zel::buildA11yTree(*w, l);
  size_t events = 0, rows = 0;
  const zel::advanceFunc advance = [](char32_t) { return 7.0f; };
  std::vector<double> perLine;  // CPU of each line in the stretch being measured
  for (int i = 1; i <= 5000; ++i) {
    const bool measured = (i > 400 && i <= 500) || (i > 4900 && i <= 5000);
    if (i == 401 || i == 4901) {
      CALLGRIND_ZERO_STATS;
      perLine.clear();
    }
    const double t0 = measured ? cpuNanoseconds() : 0;
    sink(lineFor(i));
    zel::drainUI(w->App);
    rows += zel::logRowsAt(w->Log->Text, w->LogView, 760.0f, 1, advance).size();
    if (a11y) {
      zel::a11yTree t = zel::buildA11yTree(*w, l);
      if (t.Focus != last.Focus || t.Nodes != last.Nodes) events += zel::diffA11yTrees(last, t).size();
      last = std::move(t);
    }
    if (measured) perLine.push_back(cpuNanoseconds() - t0);
    if (i == 500 || i == 5000) {
      CALLGRIND_DUMP_STATS_AT(i == 500 ? "lines 401-500" : "lines 4901-5000");
      // The mean holds the stretch's share of the log's growth in memory: a buffer that
      // doubles is copied once, at one line; the median is what a line costs otherwise.
      double sum = std::accumulate(perLine.begin(), perLine.end(), 0.0);
      std::nth_element(perLine.begin(), perLine.begin() + 50, perLine.end());
      std::printf("%-14s %5d lines: %7.0f ns CPU per line (median %6.0f ns), %6ld KiB resident\n",
                  a11y ? "a11y tree on" : "a11y tree off", i, sum / 100.0, perLine[50], residentKiB());
    }
  }
  std::printf("%zu events, log %zu bytes, %zu rows laid out in all\n", events, w->Log->Text.size(), rows);
  return 0;
}
