#include "app/host_facts.h"

#include <fstream>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net.h"
#include "support/support.h"

namespace zel {
namespace {

TEST(HostFacts, OsReleaseVariants) {
  test::TempDir dir;
  struct {
    const char* name;
    std::optional<std::string> content;  // absent: no file
    std::string want;
  } cases[] = {
      {"quoted", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"unquoted", "PRETTY_NAME=Alpine Linux v3.19\n", "Alpine Linux v3.19"},
      {"first line wins, no final line feed", "PRETTY_NAME='a'\nPRETTY_NAME=b", "'a'"},
      {"every outer quote removed, inner ones kept", "PRETTY_NAME=\"\"x \"y\"\"\"\n", "x \"y"},
      {"carriage return stays", "PRETTY_NAME=\"Fedora 40\"\r\nID=fedora\r\n", "Fedora 40\"\r"},
      {"indented line does not count", " PRETTY_NAME=\"x\"\nNAME=y\n", "windows"},
      {"missing line", "NAME=\"Debian\"\n", "windows"},
      {"empty value", "PRETTY_NAME=\"\"\n", ""},
      {"missing file", std::nullopt, "windows"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("os-release-" + std::to_string(n++));
    if (c.content) std::ofstream(path, std::ios::binary) << *c.content;
    EXPECT_EQ(osVersionFrom(path), c.want);
  }
}

TEST(HostFacts, OsVersionOnThisMachine) {
#ifdef _WIN32
  // The command interpreter's version banner, without its blank lines.
  const std::string v = osVersion();
  EXPECT_EQ(v.rfind("Microsoft Windows", 0), 0u) << v;
  EXPECT_EQ(v.find('\n'), std::string::npos) << v;
#else
  // Without a command interpreter the machine's own os-release decides.
  EXPECT_EQ(osVersion(), osVersionFrom("/etc/os-release"));
  EXPECT_FALSE(osVersion().empty());
#endif
}

TEST(HostFacts, UserName) {
  auto account = [](std::string login, std::string full) { return ok(UserAccount{std::move(login), std::move(full)}); };
  EXPECT_EQ(userNameFrom(account("anna", "Anna Berg"), "env"), "anna");
  EXPECT_EQ(userNameFrom(account("", "Anna Berg"), "env"), "Anna Berg");
  EXPECT_EQ(userNameFrom(fail<UserAccount>("user: unknown userid 4711"), "env"), "env");
  EXPECT_EQ(userNameFrom(fail<UserAccount>("user: unknown userid 4711"), ""), "");
  EXPECT_FALSE(currentUser().empty());
}

TEST(HostFacts, SourceAddressOnLoopback) {
  EXPECT_EQ(localIPToward("127.0.0.1", 5201), "127.0.0.1");
  EXPECT_EQ(localIPToward("127.0.0.53", 53), "127.0.0.1");
  if (udpLocalAddressToward("::1", 9, std::chrono::seconds(1)).empty()) GTEST_SKIP() << "no IPv6 loopback";
  EXPECT_EQ(localIPToward("::1", 5201), "::1");
}

TEST(HostFacts, SourceAddressFallsBackToPublicResolver) {
  struct Call {
    std::string host;
    int port;
    std::chrono::milliseconds limit;
  };
  struct {
    const char* name;
    std::vector<std::string> answers;  // one per attempt
    std::string want;
    size_t attempts;
  } cases[] = {
      {"first attempt answers", {"192.0.2.10"}, "192.0.2.10", 1},
      {"unresolvable target", {"", "192.0.2.20"}, "192.0.2.20", 2},
      {"no route at all", {"", ""}, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Call> calls;
    auto query = [&](const std::string& h, int p, std::chrono::milliseconds limit) {
      calls.push_back({h, p, limit});
      return c.answers.at(calls.size() - 1);
    };
    EXPECT_EQ(localIPTowardWith("mess.example.invalid", 5201, query), c.want);
    ASSERT_EQ(calls.size(), c.attempts);
    EXPECT_EQ(calls[0].host, "mess.example.invalid");
    EXPECT_EQ(calls[0].port, 5201);
    for (const Call& call : calls) EXPECT_EQ(call.limit, std::chrono::seconds(2));
    if (c.attempts == 2) {
      EXPECT_EQ(calls[1].host, "1.1.1.1");
      EXPECT_EQ(calls[1].port, 53);
    }
  }
}

}  // namespace
}  // namespace zel
