#include "app/entry.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/support.h"

namespace zel {
namespace {

// Only the exact value "1" selects the console; every other value opens the window, and the
// process then ends with 0. (The console run itself is covered end to end.)
TEST(Entry, WindowUnlessConsoleSwitchIsExactlyOne) {
  const std::optional<std::string> values[] = {std::nullopt, "", "0", " 1", "1 ", "01", "true"};
  for (const auto& v : values) {
    SCOPED_TRACE(v ? "\"" + *v + "\"" : std::string("unset"));
    test::ScopedEnv cli("ZEL_IPERF_CLI", v);
    int windows = 0;
    EXPECT_EQ(runEntry([&] { ++windows; }), 0);
    EXPECT_EQ(windows, 1);
  }
}

}  // namespace
}  // namespace zel
