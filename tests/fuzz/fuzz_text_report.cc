// The text helpers and the report writer. Trimming and cutting keep what they promise, the
// repair leaves valid UTF-8 and changes nothing valid, a string the writer quotes reads back to
// the same bytes, and any JSON value read writes out and reads back to the same writing.
#include <fuzzer/FuzzedDataProvider.h>

#include "base/json_read.h"
#include "base/text.h"
#include "fuzz/fuzz_check.h"

using namespace zel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const size_t n = in.ConsumeIntegralInRange<size_t>(0, 64);
  const std::string s = in.ConsumeRemainingBytesAsString();

  std::string t = trim(s);
  fuzz::check(t.size() <= s.size() && contains(s, t), "trim keeps a part of the text");
  fuzz::check(trim(t) == t, "trim is idempotent");
  std::string cut = cutEllipsis(s, n);
  if (s.size() <= n) {
    fuzz::check(cut == s, "a short text is not cut");
  } else {
    fuzz::check(cut.size() == n + kEllipsis.size() && startsWith(s, cut.substr(0, n)) && endsWith(cut, kEllipsis),
                "a cut text is its first bytes and an ellipsis");
  }
  std::string valid = dropInvalidUTF8(s);
  fuzz::check(isValidUTF8(valid), "the repair leaves valid UTF-8");
  fuzz::check(dropInvalidUTF8(valid) == valid, "valid UTF-8 stays as it is");
  fuzz::check(isValidUTF8(s) == (valid == s), "the repair changes only invalid text");

  // The writer's strings: what it quotes reads back to the same bytes.
  Result<Json> quoted = parseJSON(jsonQuote(valid));
  fuzz::check(quoted.ok() && quoted.value.is_string() && quoted.value.get<std::string>() == valid,
              "a quoted string reads back to the same bytes");
  Result<std::string> written = writeJSON(Json(valid));
  fuzz::check(written.ok() && written.value == jsonQuote(valid), "the writer quotes strings so");

  // Any value the reader takes is written, and the writing reads back to itself.
  Result<Json> doc = parseJSON(s, NegativeZero::signedDouble);
  if (doc.ok() && writeJSON(doc.value).ok()) fuzz::checkEncodes(doc.value, "a read value writes and reads back");
  return 0;
}
