// How long a lookup at one public server takes when the server answers A queries but never
// AAAA (as some resolvers and middleboxes do), and whether the A answer survives. The lookup
// has the DNS check's 4 s deadline; the figure to watch is how far inside it the lookup ends.
//
// Usage: dns_deadline N SERVER   (bench/dns_deadline.sh starts the loopback server)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "probes/dns_check.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dns_deadline N SERVER\n");
    return 2;
  }
  const int n = std::max(1, std::atoi(argv[1]));
  const std::string server = argv[2];
  std::vector<double> ms;
  int lost = 0;
  std::string answer, error;
  for (int i = 0; i < n; ++i) {
    const auto t = std::chrono::steady_clock::now();
    auto r = zel::lookupWithResolver(std::chrono::milliseconds(4000), "a-only.test", server);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
    if (!r.ok()) {
      ++lost;
      error = r.err.text;
    } else {
      answer = zel::join(r.value, ",");
    }
  }
  std::sort(ms.begin(), ms.end());
  std::printf("lookups %d  A answer kept %d  lost %d\n", n, n - lost, lost);
  std::printf("elapsed ms  min %.1f  median %.1f  max %.1f  (deadline 4000, margin %.1f)\n", ms.front(),
              ms[ms.size() / 2], ms.back(), 4000 - ms.back());
  if (!answer.empty()) std::printf("answer %s\n", answer.c_str());
  if (lost) std::printf("last error %s\n", error.c_str());
  return lost ? 1 : 0;
}
