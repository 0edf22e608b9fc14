#include "platform/win_cmdline.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// The C runtime's reading of the arguments after the program name: blanks and tabs separate
// outside quotes; 2n backslashes before a quote give n and the quote toggles quoting; 2n+1
// give n and a literal quote; other backslashes are literal.
std::vector<std::string> parseArgs(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return out;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      char c = line[i];
      if (c == '\\') {
        size_t n = 0;
        for (; i < line.size() && line[i] == '\\'; ++i) ++n;
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) arg += line[i++];  // else the quote toggles quoting below
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if ((c == ' ' || c == '\t') && !quoted) break;
      if (c == '"') {
        quoted = !quoted;
      } else {
        arg += c;
      }
      ++i;
    }
    out.push_back(arg);
  }
}

TEST(WinCmdline, QuotesByTheRuntimeRules) {
  struct Case {
    std::string arg, want;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\"", "\"\\\"\""},
      {"C:\\dir\\", "C:\\dir\\"},                        // no quoting needed: backslashes stay
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},            // doubled before the closing quote
      {"a\\\\b c", "\"a\\\\b c\""},                      // inner backslashes stay single
      {"back\\\"quote", "\"back\\\\\\\"quote\""},        // \" becomes \\\"
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"ünï ☃ 日本 😀", "\"ünï ☃ 日本 😀\""},
      {"-c", "-c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quoteWindowsArg(c.arg), c.want) << c.arg;
    EXPECT_EQ(parseArgs(quoteWindowsArg(c.arg)), std::vector<std::string>{c.arg}) << c.arg;
  }
}

TEST(WinCmdline, EveryShortArgumentReadsBackUnchanged) {
  // All texts of up to five characters over the characters that matter to the parser.
  const std::string alphabet = "a \\\"\t";
  std::vector<std::string> args = {""};
  for (size_t from = 0, len = 0; len < 5; ++len) {
    size_t to = args.size();
    for (size_t i = from; i < to; ++i)
      for (char c : alphabet) args.push_back(args[i] + c);
    from = to;
  }
  for (size_t i = 0; i + 2 < args.size(); i += 3) {
    std::vector<std::string> three(args.begin() + i, args.begin() + i + 3);
    std::string line = windowsCommandLine("tool", three);
    ASSERT_EQ(line.substr(0, 5), "tool ");
    ASSERT_EQ(parseArgs(line.substr(5)), three) << line;
  }
}

TEST(WinCmdline, ProgramNameIsOnlyWrappedInQuotes) {
  EXPECT_EQ(windowsCommandLine("ping", {"-n", "3"}), "ping -n 3");
  EXPECT_EQ(windowsCommandLine("C:\\Program Files\\x\\tool.exe", {"a b"}),
            "\"C:\\Program Files\\x\\tool.exe\" \"a b\"");
  EXPECT_EQ(windowsCommandLine("cmd", {}), "cmd");
}

TEST(WinCmdline, ExecutableExtensions) {
  using V = std::vector<std::string>;
  EXPECT_EQ(windowsExecutableExtensions(""), (V{".com", ".exe", ".bat", ".cmd"}));
  EXPECT_EQ(windowsExecutableExtensions(";;"), (V{".com", ".exe", ".bat", ".cmd"}));
  EXPECT_EQ(windowsExecutableExtensions(".EXE;;CMD; .Js "), (V{".exe", ".cmd", ".js"}));
}

TEST(WinCmdline, ProgramCandidates) {
  using V = std::vector<std::string>;
  struct Case {
    std::string name, path, pathext;
    V want;
  } cases[] = {
      // Searched: every entry with each extension; empty entries and the current folder are not.
      {"ping", "C:\\Windows\\system32;;D:\\tools\\", ".EXE;.COM",
       {"C:\\Windows\\system32\\ping.exe", "C:\\Windows\\system32\\ping.com", "D:\\tools\\ping.exe",
        "D:\\tools\\ping.com"}},
      // A name with an extension is tried as it is first.
      {"iperf3.exe", "C:\\bin", ".exe", {"C:\\bin\\iperf3.exe", "C:\\bin\\iperf3.exe.exe"}},
      // Quoted entries, a ";" inside quotes.
      {"t", "\"C:\\a;b\";\"C:\\Program Files\"", ".exe", {"C:\\a;b\\t.exe", "C:\\Program Files\\t.exe"}},
      // Relative entries name folders below the current one: never searched.
      {"t", ".;bin;C:tools;\\tools;..\\x;\"\";C:\\ok", ".exe", {"C:\\ok\\t.exe"}},
      {"t", "\\\\server\\share\\bin;//server/x", ".exe",
       {"\\\\server\\share\\bin\\t.exe", "//server/x\\t.exe"}},
      // Only .exe and .com: a script would run through an implied cmd.exe.
      {"ping", "C:\\w", ".BAT;.CMD;.EXE;.VBS;.COM", {"C:\\w\\ping.exe", "C:\\w\\ping.com"}},
      {"ping", "C:\\w", ".bat;.js", {"C:\\w\\ping.com", "C:\\w\\ping.exe"}},
      {"ping.bat", "C:\\w", ".bat;.exe", {"C:\\w\\ping.bat.exe"}},
      {"C:\\x\\run.cmd", "", ".cmd;.exe", {"C:\\x\\run.cmd.exe"}},
      {"TOOL.EXE", "C:\\w", ".exe", {"C:\\w\\TOOL.EXE", "C:\\w\\TOOL.EXE.exe"}},
      // Paths are not searched for.
      {"C:\\x\\tool", "C:\\bin", ".exe", {"C:\\x\\tool.exe"}},
      {"sub/tool.exe", "C:\\bin", ".exe", {"sub/tool.exe", "sub/tool.exe.exe"}},
      {"C:tool", "C:\\bin", ".exe", {"C:tool.exe"}},
      // A dot in a folder name is no extension.
      {"C:\\x.d\\tool", "", ".exe", {"C:\\x.d\\tool.exe"}},
      {"", "C:\\bin", ".exe", {}},
      {"t", "", ".exe", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(windowsProgramCandidates(c.name, c.path, c.pathext), c.want) << c.name << " in " << c.path;
}

TEST(WinCmdline, SystemToolsComeFromTheSystemFolder) {
  const struct {
    const char* name;
    const char* dir;
    const char* want;
  } cases[] = {
      {"ping", "C:\\Windows\\system32", "C:\\Windows\\system32\\ping.exe"},
      {"TRACERT", "C:\\Windows\\system32\\", "C:\\Windows\\system32\\tracert.exe"},
      {"cmd.EXE", "C:\\Windows\\system32", "C:\\Windows\\system32\\cmd.exe"},
      {"cmd", "", ""},
      {"iperf3", "C:\\Windows\\system32", ""},
      {"ping.com", "C:\\Windows\\system32", ""},
      {"C:\\tools\\ping.exe", "C:\\Windows\\system32", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(windowsSystemToolFile(c.name, c.dir), c.want);
  }
}

}  // namespace
}  // namespace zel
