#include "app/departments.h"

#include <string>
#include <unordered_map>

#include "base/text.h"

namespace zel {
namespace {

const std::unordered_map<std::string, std::string>& aliasMap() {
  static const std::unordered_map<std::string, std::string> map = [] {
    std::unordered_map<std::string, std::string> m;
    for (const DepartmentAlias& a : departmentAliases()) m.emplace(a.alias, a.code);
    return m;
  }();
  return map;
}

// Built during start-up, before main, so that later lookups from any thread only read it.
[[maybe_unused]] const bool kAliasMapBuilt = !aliasMap().empty();

}  // namespace

const std::vector<Department>& departmentTable() {
  static const std::vector<Department> table = {
      {"bio", "Biologie"},
      {"chem", "Chemie"},
      {"etit", "Elektrotechnik und Informationstechnik"},
      {"geo", "Geowissenschaften"},
      {"gesch", "Geschichts- und Kunstwissenschaften"},
      {"info", "Informatik"},
      {"jura", "Rechtswissenschaften"},
      {"math", "Mathematik"},
      {"mb", "Maschinenbau"},
      {"med", "Medizin"},
      {"phil", "Philosophie und Sprachwissenschaften"},
      {"phys", "Physik"},
      {"psy", "Psychologie und Sportwissenschaft"},
      {"rz", "Rechenzentrum"},
      {"sowi", "Sozialwissenschaften"},
      {"ub", "Universitätsbibliothek"},
      {"verw", "Zentrale Universitätsverwaltung"},
      {"wiwi", "Wirtschaftswissenschaften"},
  };
  return table;
}

const std::vector<DepartmentAlias>& departmentAliases() {
  static const std::vector<DepartmentAlias> aliases = {
      {"bibliothek", "ub"}, {"bwl", "wiwi"},        {"et", "etit"},        {"informatik", "info"},
      {"mathematik", "math"}, {"physik", "phys"},   {"präsidium", "verw"}, {"recht", "jura"},
      {"verwaltung", "verw"}, {"vwl", "wiwi"},
  };
  return aliases;
}

std::string normalizeFachbereich(std::string_view text) {
  std::string key;
  for (char c : toLower(trim(text)))
    if (c != ' ') key += c;
  if (key.empty()) return "";
  const auto& aliases = aliasMap();
  if (auto it = aliases.find(key); it != aliases.end()) key = it->second;
  for (const Department& d : departmentTable())
    if (d.code == key) return d.code;
  return "";
}

std::string fachbereichCode(std::string_view text) {
  std::string t = trim(text);
  if (t.empty()) return "";
  for (const Department& d : departmentTable())
    if (d.label == t) return d.code;
  return normalizeFachbereich(t);
}

}  // namespace zel
