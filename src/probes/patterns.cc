#include "probes/patterns.h"

namespace zel {

// Compiled on first use (a function's static is made once, thread-safely): the Unicode letter
// classes take more instructions to compile than the rest of a short run's start, and a run
// without pings or without traceroutes never needs that probe's set.
const PingPatterns& pingPatterns() {
  static const PingPatterns patterns;
  return patterns;
}

const TracePatterns& tracePatterns() {
  static const TracePatterns patterns;
  return patterns;
}

}  // namespace zel
