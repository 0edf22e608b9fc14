// The portal's target list as the program reads it: decoded, then each target's helpers and the
// heading its lines start with.
#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "portal/targets.h"
#include "report/result_lines.h"

using namespace zel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<std::vector<Target>> list = decodeTargetList(fuzz::asText(data, size));
  if (!list.ok()) {
    fuzz::check(startsWith(list.err.text, "Portal-Antwort: ") || list.err.text == "Portal hat keine Messziele hinterlegt",
                "a failure names the portal's answer or its empty list");
    return 0;
  }
  fuzz::check(!list.value.empty(), "a read list is not empty");
  const size_t n = list.value.size();
  for (size_t i = 0; i < n; ++i) {
    const Target& t = list.value[i];
    fuzz::check(isValidUTF8(t.Label) && isValidUTF8(t.Host), "label and host are valid UTF-8");
    std::vector<std::string> names = t.testNames();
    for (const std::string& name : names) fuzz::check(!name.empty(), "test names are words");
    for (int64_t p : t.TCPPorts) fuzz::check(p >= 1 && p <= 65535, "TCP ports lie in 1..65535");
    std::string path = t.httpPath();
    fuzz::check(startsWith(path, "/"), "the request path starts with /");
    (void)t.httpPortFor("http");
    (void)t.httpPortFor("https");
    fuzz::checkLine(formatTargetHeading(i + 1, n, t.Label, t.Host), "the heading is one line");
  }
  return 0;
}
