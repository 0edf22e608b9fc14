// The departments (Fachbereiche) of the site: the fixed table shown to users and the
// functions that turn user input into a department code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct Department {
  std::string code;   // 2 to 7 lower-case ASCII letters, unique
  std::string label;  // full German name as listed to users
};

// The 18 departments in ascending code order (byte order); row n of the console list is
// element n - 1. Constant for the life of the process.
const std::vector<Department>& departmentTable();

// One alias word (lower-case, no blanks, never a code) and the code it stands for.
struct DepartmentAlias {
  std::string alias;
  std::string code;
};
// The alias entries of the site, in a fixed order.
const std::vector<DepartmentAlias>& departmentAliases();

// A code or an alias in any letter case and with any blanks (U+0020) → the code; anything
// else, including a label, → "". Other white space inside the text (a tab) is kept and so
// does not match.
std::string normalizeFachbereich(std::string_view text);

// Like normalizeFachbereich, and additionally a label typed exactly (after trimming) → its code.
std::string fachbereichCode(std::string_view text);

}  // namespace zel
