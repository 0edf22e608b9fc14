#include "app/departments.h"

#include <set>

#include <gtest/gtest.h>

namespace zel {
namespace {

TEST(Departments, InputResolution) {
  struct {
    const char* name;
    std::string input;
    std::string normalized;  // normalizeFachbereich
    std::string code;        // fachbereichCode
  } cases[] = {
      {"code", "phys", "phys", "phys"},
      {"code in capitals with blanks around and inside", "  E T I T ", "etit", "etit"},
      {"alias", "bwl", "wiwi", "wiwi"},
      {"alias in mixed case", "VerWaltung", "verw", "verw"},
      {"alias with ä in capitals", " PRÄSIDIUM ", "verw", "verw"},
      {"multi-word label exactly", "Elektrotechnik und Informationstechnik", "", "etit"},
      {"label with blanks around", "  Zentrale Universitätsverwaltung\t", "", "verw"},
      {"multi-word label in other case", "elektrotechnik und informationstechnik", "", ""},
      {"one-word label in other case reads as alias", "PHYSIK", "phys", "phys"},
      {"one-word label exactly, also an alias", "Mathematik", "math", "math"},
      {"one-word label that is no alias", "Medizin", "", "med"},
      {"tab inside a code", "ph\tys", "", ""},
      {"empty", "", "", ""},
      {"white space only", " \t\n ", "", ""},
      {"unknown", "kein fachbereich", "", ""},
      {"prefix of a code", "ph", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(normalizeFachbereich(c.input), c.normalized);
    EXPECT_EQ(fachbereichCode(c.input), c.code);
  }
}

// The table and the aliases are site data that may be edited; these are the rules they keep.
TEST(Departments, SiteDataRules) {
  const auto& table = departmentTable();
  ASSERT_EQ(table.size(), 18u);
  std::set<std::string> codes, labels;
  for (size_t i = 0; i < table.size(); ++i) {
    const Department& d = table[i];
    SCOPED_TRACE(d.code);
    EXPECT_GE(d.code.size(), 2u);
    EXPECT_LE(d.code.size(), 7u);
    for (char ch : d.code) EXPECT_TRUE(ch >= 'a' && ch <= 'z');
    if (i > 0) {
      EXPECT_LT(table[i - 1].code, d.code);  // sorted and unique
    }
    EXPECT_FALSE(d.label.empty());
    EXPECT_TRUE(labels.insert(d.label).second) << "duplicate label";
    EXPECT_EQ(fachbereichCode(d.label), d.code);
    EXPECT_EQ(normalizeFachbereich(d.code), d.code);
    codes.insert(d.code);
  }

  const auto& aliases = departmentAliases();
  ASSERT_EQ(aliases.size(), 10u);
  bool umlaut = false;
  std::set<std::string> words;
  for (const DepartmentAlias& a : aliases) {
    SCOPED_TRACE(a.alias);
    EXPECT_TRUE(words.insert(a.alias).second) << "duplicate alias";
    EXPECT_EQ(codes.count(a.alias), 0u) << "alias equals a code";
    EXPECT_EQ(codes.count(a.code), 1u) << "alias leads to no code";
    EXPECT_EQ(a.alias.find(' '), std::string::npos);
    for (char ch : a.alias) EXPECT_FALSE(ch >= 'A' && ch <= 'Z');
    umlaut = umlaut || a.alias.find("ä") != std::string::npos;
    EXPECT_EQ(normalizeFachbereich(a.alias), a.code);
  }
  EXPECT_TRUE(umlaut);
}

}  // namespace
}  // namespace zel
