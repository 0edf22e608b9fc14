#include "probes/patterns.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// The warm-up only helps while each pattern still matches its sample: a pattern changed
// without its sample would be compiled again at its first real match, while the user waits.
TEST(PatternWarmUp, EverySampleMatchesItsPattern) {
  EXPECT_EQ(warmProbePatterns(false, true), 4u);
  EXPECT_EQ(warmProbePatterns(true, false), 9u);
  EXPECT_EQ(warmProbePatterns(true, true), 13u);
}

}  // namespace
}  // namespace zel
