#include "base/json_read.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zel {
namespace {

// Integers are signed 64-bit: both bounds are read, one past either bound is refused.
TEST(JsonReadInt, SignedSixtyFourBitBounds) {
  struct Row {
    const char* text;
    bool ok;
    int64_t want;
  } rows[] = {
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"4294967296", true, 4294967296},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Result<Json> doc = parseJSON(std::string(R"({"n":)") + r.text + "}");
    ASSERT_TRUE(doc.ok()) << doc.err.text;
    int64_t got = 0;
    Err e = readInt(doc.value, "n", &got);
    EXPECT_EQ(!e.failed, r.ok) << e.text;
    if (r.ok) {
      EXPECT_EQ(got, r.want);
    }
  }
}

}  // namespace
}  // namespace zel
