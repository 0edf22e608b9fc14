#include "fuzz/fuzz_check.h"

#include <cstdio>
#include <cstdlib>

#include "base/json_read.h"
#include "base/text.h"

namespace zel::fuzz {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

void checkEncodes(const Json& v, const char* what) {
  Result<std::string> text = writeJSON(v);
  if (!text.ok()) std::fprintf(stderr, "%s: %s\n", what, text.err.text.c_str());
  check(text.ok(), what);
  Result<Json> back = parseJSON(text.value, NegativeZero::signedDouble);
  check(back.ok(), "the writing reads back");
  Result<std::string> again = writeJSON(back.value);
  check(again.ok() && again.value == text.value, "the writing reads back to the same bytes");
}

void checkLine(std::string_view line, const char* what) {
  check(line.find('\n') == std::string_view::npos && line.find('\r') == std::string_view::npos, what);
}

}  // namespace zel::fuzz
