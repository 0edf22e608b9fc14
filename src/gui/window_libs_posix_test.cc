#include "gui/window_libs.h"

#include <dlfcn.h>
#include <glib.h>
#include <stb_truetype.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/support.h"

namespace zel {
namespace {

// A call into the window's libraries that comes first loads them on the way and must then
// arrive with the caller's arguments: integers and pointers in the general registers,
// floating-point values in the vector registers. Each case runs in a process of its own (a
// fresh start of this binary), where the call under test is that first call.
[[noreturn]] void countCharacters() {
  // Four bytes hold three characters; a lost length would count all of "aäbc".
  glong n = g_utf8_strlen("aäbc", 4);
  std::exit(n == 3 ? 0 : 10 + static_cast<int>(n));
}

[[noreturn]] void scaleFont() {
  // A font's vertical metrics (ascent 1000, descent -24, big-endian) and nothing else: the
  // scale for 512 pixels is 512 / 1024.
  static unsigned char hhea[8] = {0x00, 0x01, 0x00, 0x00, 0x03, 0xE8, 0xFF, 0xE8};
  stbtt_fontinfo info{};
  info.data = hhea;
  info.hhea = 0;
  float scale = stbtt_ScaleForPixelHeight(&info, 512.0f);
  std::exit(scale == 0.5f ? 0 : 1);
}

class WindowLibsFirstCall : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(WindowLibsFirstCall, KeepsIntegerAndPointerArguments) {
  EXPECT_EXIT(countCharacters(), ::testing::ExitedWithCode(0), "");
}

TEST_F(WindowLibsFirstCall, KeepsFloatingPointArguments) {
  EXPECT_EXIT(scaleFont(), ::testing::ExitedWithCode(0), "");
}

bool atkLoaded() { return dlopen("libatk-1.0.so.0", RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// Loads the window's libraries under the given variables (the other bus variables unset, no
// per-user bus folder) and exits with 0 when ATK came along exactly when the session offers
// an accessibility bus; a later call into GLib loads it in any case.
[[noreturn]] void loadUnder(const char* name, const char* value, bool offered) {
  for (const char* v : {"NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS",
                        "XDG_RUNTIME_DIR"})
    unsetenv(v);
  if (name) setenv(name, value, 1);
  if (std::getenv("NO_AT_BRIDGE")) setenv("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  if (!loadWindowLibs().empty() || atkLoaded() != offered) std::exit(1);
  if (g_utf8_strlen("äö", -1) != 2 || !atkLoaded()) std::exit(2);
  std::exit(0);
}

TEST_F(WindowLibsFirstCall, AccessibilityLibrariesOnlyWithABus) {
  // A per-user folder with the bus's socket in it, and one where "bus" is no socket.
  test::TempDir withBus, withFolder;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string bus = withBus.file("bus");
  ASSERT_LT(bus.size(), sizeof addr.sun_path);
  bus.copy(addr.sun_path, bus.size());
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(mkdir(withFolder.file("bus").c_str(), 0700), 0);
  struct {
    const char* Name;
    const char* Value;
    bool Offered;
  } cases[] = {
      {nullptr, nullptr, false},
      {"NO_AT_BRIDGE", "1", false},  // even with the accessibility bus's address
      {"NO_AT_BRIDGE", "0", true},
      {"AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent", true},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", true},
      {"XDG_RUNTIME_DIR", "/nonexistent", false},  // no bus in it
      {"XDG_RUNTIME_DIR", withBus.path.c_str(), true},
      {"XDG_RUNTIME_DIR", withFolder.path.c_str(), false},  // as the adapter, which would not ask
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name ? c.Name : "none") + "=" + (c.Value ? c.Value : ""));
    EXPECT_EXIT(loadUnder(c.Name, c.Value, c.Offered), ::testing::ExitedWithCode(0), "");
  }
  close(sock);
}

TEST(WindowLibs, LoadOnceForTheProcess) {
  EXPECT_EQ(loadWindowLibs(), "");
  EXPECT_EQ(loadWindowLibs(), "");
  EXPECT_EQ(g_utf8_strlen("äö", -1), 2);
}

}  // namespace
}  // namespace zel
