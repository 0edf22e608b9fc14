#include "probes/patterns.h"

namespace zel {

const ProbePatterns& probePatterns() {
  // Compiled on first use (a function's static is made once, thread-safely): compiling them
  // takes more instructions than the rest of a short run's start, and a run that ends before its
  // first ping or traceroute never needs them.
  static const ProbePatterns patterns;
  return patterns;
}

}  // namespace zel
