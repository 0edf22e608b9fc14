// What keeping an unsent report adds to a failed run: the time of keepUnsentReport (folder
// check, exclusive create, write, listing and removing the oldest beyond 20) for a given
// report, into a fresh folder. The first 20 writes fill the folder; from then on every write
// also removes one file, as on a machine where the portal failed often.
//
// Usage: unsent_write REPORT.json [N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "portal/unsent_reports.h"

int main(int argc, char** argv) {
  using namespace zel;
  using Clock = std::chrono::steady_clock;
  if (argc < 2) {
    std::fprintf(stderr, "usage: unsent_write REPORT.json [N]\n");
    return 2;
  }
  Result<std::string> body = readFile(argv[1]);
  if (!body.ok()) {
    std::fprintf(stderr, "%s\n", body.err.text.c_str());
    return 1;
  }
  const int n = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  Result<std::string> dir = makeTempDir("zel-unsent-bench-*");
  if (!dir.ok()) return 1;
  const std::string unsent = joinPath({dir.value, "unsent"});
  std::vector<double> filling, steady;
  auto at = std::chrono::system_clock::now();
  for (int i = 0; i < n + 20; ++i) {
    auto t = Clock::now();
    Result<std::string> kept = keepUnsentReport(unsent, body.value, at + std::chrono::seconds(i));
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    if (!kept.ok()) {
      std::fprintf(stderr, "%s\n", kept.err.text.c_str());
      removeAll(dir.value);
      return 1;
    }
    (i < 20 ? filling : steady).push_back(ms);
  }
  removeAll(dir.value);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  auto maxOf = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("report: %zu bytes\n", body.value.size());
  std::printf("first 20 writes: median %.3f ms, max %.3f ms\n", median(filling), maxOf(filling));
  std::printf("%d writes with a full folder: median %.3f ms, max %.3f ms\n", n, median(steady), maxOf(steady));
  return 0;
}
