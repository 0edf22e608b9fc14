#include "probes/patterns.h"

namespace zel {
namespace {
// Made during static initialisation, before the entry point, and never changed again.
const ProbePatterns kPatterns;
}  // namespace

const ProbePatterns& probePatterns() { return kPatterns; }

}  // namespace zel
