// Starting the Linux adapter where no reader can be served: it must cost the window nothing
// (no adapter, or one that gives up on its own thread) and never wait on D-Bus. Serving a
// reader is tested on the real window through the accessibility bus (tests/gui/a11y_run.sh).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/a11y/adapter.h"
#include "support/support.h"

namespace zel {
namespace {

a11ySnapshot windowTree() {
  auto t = std::make_shared<a11yTree>();
  a11yNode w;
  w.Id = kA11yWindow;
  w.Role = a11yRole::Window;
  w.Name = "ZEL-Tool.iperf 1.8.6";
  t->Nodes.push_back(w);
  return t;
}

using test::ScopedEnv;
using test::TempDir;

TEST(AtkAdapter, NoAdapterWithoutABusToAsk) {
  TempDir dir;  // an empty runtime folder: no per-user bus socket in it
  struct row {
    const char* Name;
    std::optional<std::string> NoBridge, Session, RuntimeDir;
  } const rows[] = {
      {"switched off", "1", "unix:path=" + dir.file("bus"), std::nullopt},
      {"no session bus", std::nullopt, std::nullopt, dir.path},
      {"no session bus, no runtime dir", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.Name);
    ScopedEnv noBridge("NO_AT_BRIDGE", r.NoBridge);
    ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", r.Session);
    ScopedEnv runtime("XDG_RUNTIME_DIR", r.RuntimeDir);
    ScopedEnv direct("AT_SPI_BUS_ADDRESS", std::nullopt);
    EXPECT_EQ(startA11yAdapter(nullptr, [](a11yRequest) {}), nullptr);
  }
}

// A session bus that is not there: the adapter's thread finds out and ends; publishing and
// stopping still work, and no request is ever posted.
TEST(AtkAdapter, GivesUpOnADeadSessionBus) {
  TempDir dir;
  ScopedEnv noBridge("NO_AT_BRIDGE", std::nullopt);
  ScopedEnv direct("AT_SPI_BUS_ADDRESS", std::nullopt);
  ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.file("no-such-bus"));
  int posted = 0;
  a11yAdapter* a = startA11yAdapter(nullptr, [&posted](a11yRequest) { ++posted; });
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 100; ++i) publishA11y(a, windowTree(), {});
  stopA11yAdapter(a);
  EXPECT_EQ(posted, 0);
  // Only one adapter at a time, and a new one after the last stopped.
  a = startA11yAdapter(nullptr, [](a11yRequest) {});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(startA11yAdapter(nullptr, [](a11yRequest) {}), nullptr);
  stopA11yAdapter(a);
  stopA11yAdapter(nullptr);
}

}  // namespace
}  // namespace zel
