// How reading a JSON object grows with its number of members: the time of parseJSON for objects
// of n distinct members, n doubling. Linear reading keeps the time per member flat; a reader
// that looks each new name up member by member doubles it with every step.
//
// Usage: json_members [LARGEST, default 256000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/json_read.h"

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  const size_t largest = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256000;
  std::printf("%10s %12s %14s\n", "members", "ms", "ns per member");
  for (size_t n = 1000; n <= largest; n *= 2) {
    std::string text = "{";
    for (size_t i = 0; i < n; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}";
    auto t0 = Clock::now();
    zel::Result<zel::Json> doc = zel::parseJSON(text);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!doc.ok() || doc.value.size() != n) {
      std::fprintf(stderr, "read failed at %zu members\n", n);
      return 1;
    }
    std::printf("%10zu %12.1f %14.1f\n", n, ms, ms * 1e6 / static_cast<double>(n));
  }
  return 0;
}
