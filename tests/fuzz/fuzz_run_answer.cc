// The portal's answer to the run report: the run identifier read from it and its rendering in
// the log line.
#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "portal/portal_client.h"

using namespace zel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<std::optional<Json>> answer = decodeRunAnswer(fuzz::asText(data, size));
  if (!answer.ok()) {
    fuzz::check(startsWith(answer.err.text, "Portal-Antwort: "), "a failed decoding names the portal's answer");
    return 0;
  }
  std::string id = renderRunID(answer.value);
  fuzz::check(isValidUTF8(id), "the run identifier renders as valid UTF-8");
  if (!answer.value) fuzz::check(id == "<nil>", "an absent identifier renders as <nil>");
  return 0;
}
