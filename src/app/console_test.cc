#include "app/console.h"

#include <gtest/gtest.h>

#include <map>

#include "app/departments.h"

namespace zel {
namespace {

// A dialogue over a fixed input text, with the environment given as a map.
struct Dialogue {
  std::string input;
  std::map<std::string, std::string> env;
  std::string output;
  size_t pos = 0;

  runMeta run() {
    ConsoleIO io;
    io.read = [this](char* buf, unsigned long n) -> long {
      size_t k = std::min<size_t>(n, input.size() - pos);
      input.copy(buf, k, pos);
      pos += k;
      return static_cast<long>(k);
    };
    io.write = [this](std::string_view s) { output += s; };
    io.env = [this](const std::string& k) { return env.count(k) ? env[k] : std::string(); };
    return collectMetaWith(io);
  }
};

const std::string& code(size_t row) { return departmentTable().at(row - 1).code; }

TEST(ConsoleDialogue, DepartmentAnswers) {
  const auto& table = departmentTable();
  ASSERT_EQ(table.size(), 18u);
  struct Case {
    std::string answer;
    std::string want;
  } cases[] = {
      {"3\n", code(3)},     {"+3\n", code(3)},   {"3abc\n", code(3)},    {" 18 \n", code(18)},
      {"0\n", ""},          {"19\n", ""},        {"-2\n", ""},           {"\n", ""},
      {table[4].label + "\n", code(5)},          {"  " + code(7) + "  \n", code(7)},
      {"kein fachbereich\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Dialogue d{c.answer + "eine Notiz\n"};
    runMeta m = d.run();
    EXPECT_EQ(m.Fachbereich, c.want);
    EXPECT_EQ(m.Description, "eine Notiz");
    bool warned = d.output.find("Kein gültiger Fachbereich — Lauf ohne FB-Angabe.\n") != std::string::npos;
    EXPECT_EQ(warned, c.want.empty());
  }
}

TEST(ConsoleDialogue, PromptsAndList) {
  Dialogue d{"1\n\n"};
  d.run();
  const auto& table = departmentTable();
  std::string want = "Fachbereich:\n";
  for (size_t i = 0; i < table.size(); ++i) {
    char num[8];
    std::snprintf(num, sizeof num, "%2zu", i + 1);
    want += std::string("  ") + num + "  " + table[i].label + "\n";
  }
  want += "Nummer oder Kürzel: Beschreibung (optional): ";
  EXPECT_EQ(d.output, want);
}

TEST(ConsoleDialogue, PresetsAndNoWait) {
  {
    Dialogue d{"", {{"ZEL_IPERF_NOWAIT", "1"}}};
    runMeta m = d.run();
    EXPECT_EQ(m.Fachbereich, "");
    EXPECT_EQ(d.output, "");  // no prompt, no message
  }
  {
    // A label is no preset: the prompt follows; end of input answers it with nothing.
    Dialogue d{"", {{"ZEL_IPERF_FB", departmentTable()[0].label + " und mehr"}, {"ZEL_IPERF_NOTE", " n "}}};
    runMeta m = d.run();
    EXPECT_EQ(m.Fachbereich, "");
    EXPECT_EQ(m.Description, "n");
    EXPECT_NE(d.output.find("Nummer oder Kürzel: "), std::string::npos);
    EXPECT_EQ(d.output.find("Beschreibung"), std::string::npos);
  }
  {
    Dialogue d{"", {{"ZEL_IPERF_FB", " " + code(2) + " "}, {"ZEL_IPERF_NOWAIT", " 1"}}};
    runMeta m = d.run();
    EXPECT_EQ(m.Fachbereich, code(2));
    EXPECT_EQ(d.output, "Beschreibung (optional): ");  // " 1" does not count as set
  }
  {
    Dialogue d{"", {{"ZEL_IPERF_NOWAIT", "1"}, {"ZEL_IPERF_NOTE", std::string(801, 'x')}}};
    EXPECT_EQ(d.run().Description.size(), 800u);
  }
}

TEST(ConsoleDialogue, FinalWait) {
  std::string input = "  \t\n";
  size_t pos = 0;
  auto read = [&](char* buf, unsigned long) -> long {
    if (pos >= input.size()) return 0;
    *buf = input[pos++];
    return 1;
  };
  EXPECT_TRUE(waitForEnter(read, std::chrono::seconds(10)));
  input = "";
  pos = 0;
  EXPECT_TRUE(waitForEnter(read, std::chrono::seconds(10)));  // end of input
  // A reader that never returns: the limit ends the wait.
  auto blocked = [](char*, unsigned long) -> long {
    std::this_thread::sleep_for(std::chrono::hours(1));
    return 0;
  };
  EXPECT_FALSE(waitForEnter(blocked, std::chrono::milliseconds(50)));
}

}  // namespace
}  // namespace zel
