#include "probes/patterns.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// The warm-up only helps while each pattern still matches its sample: a pattern changed
// without its sample would be compiled again at its first real match, while the user waits.
TEST(PatternWarmUp, EverySampleMatchesItsPattern) {
  EXPECT_EQ(warmProbePatterns(), 13u);
}

}  // namespace
}  // namespace zel
