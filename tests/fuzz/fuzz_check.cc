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
  check(isValidUTF8(text.value), "the writing is valid UTF-8");
  // A string of the value may hold bytes that are not UTF-8 (a text cut inside a character);
  // the writer puts \ufffd in their place, so from the first reading on the writing is stable.
  Result<Json> back = parseJSON(text.value, NegativeZero::signedDouble);
  check(back.ok(), "the writing reads back");
  Result<std::string> again = writeJSON(back.value);
  check(again.ok(), "what was read back can be written");
  Result<Json> back2 = parseJSON(again.value, NegativeZero::signedDouble);
  Result<std::string> third = writeJSON(back2.value);
  if (!back2.ok() || !third.ok() || third.value != again.value)
    std::fprintf(stderr, "written:   %s\nread back: %s\n", again.value.c_str(), third.value.c_str());
  check(back2.ok() && third.ok() && third.value == again.value, "the writing reads back to the same bytes");
}

void checkLine(std::string_view line, const char* what) {
  check(line.find('\n') == std::string_view::npos && line.find('\r') == std::string_view::npos, what);
}

}  // namespace zel::fuzz
