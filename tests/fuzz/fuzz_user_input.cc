// What a user or the environment types: ZEL_IPERF_TARGETS, addresses, TCP port lists and the
// department (the first byte chooses the reader).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "app/departments.h"
#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "portal/targets.h"
#include "probes/address.h"

using namespace zel;

namespace {

void targetsFromEnvironment(std::string_view text) {
  Result<std::vector<Target>> list = parseEnvTargets(trim(text));
  if (!list.ok()) return;
  fuzz::check(!list.value.empty(), "a read list is not empty");
  for (const Target& t : list.value) {
    // An item that starts with its colon gives an empty host, as documented.
    fuzz::check(t.Label == t.Host, "each target's label is its host");
    fuzz::check(t.Port >= 1 && t.Port <= 65535, "the port lies in 1..65535");
    fuzz::check(t.DoIperf, "an environment target measures throughput");
  }
}

void address(std::string_view text) {
  std::string bare = trimBrackets(text);
  std::optional<IPValue> ip = parseIP(bare);
  const std::string scope = scopeOf(text);
  fuzz::check(scope == "private" || scope == "public" || scope == "unknown", "the scope is one of three words");
  (void)safeTraceHost(text);
  if (!ip) return;
  std::string canon = canonicalIP(*ip);
  std::optional<IPValue> again = parseIP(canon);
  fuzz::check(again && *again == *ip, "the canonical text parses back to the same address");
  fuzz::check(canonicalIP(*again) == canon, "the canonical text is a fixed point");
  fuzz::check(safeTraceHost(canon), "a canonical address is safe to trace");
}

void tcpPorts(FuzzedDataProvider& in) {
  std::vector<int64_t> ports;
  while (in.remaining_bytes() > 0) ports.push_back(in.ConsumeIntegral<int64_t>());
  std::vector<int64_t> taken = normalizeTCPPorts(ports);
  for (size_t i = 0; i < taken.size(); ++i) {
    fuzz::check(taken[i] >= 1 && taken[i] <= 65535, "a kept port lies in 1..65535");
    fuzz::check(std::find(ports.begin(), ports.end(), taken[i]) != ports.end(), "a kept port was given");
    fuzz::check(std::find(taken.begin(), taken.begin() + i, taken[i]) == taken.begin() + i, "no port twice");
  }
}

void department(std::string_view text) {
  for (const std::string& code : {normalizeFachbereich(text), fachbereichCode(text)}) {
    if (code.empty()) continue;
    const auto& table = departmentTable();
    fuzz::check(std::any_of(table.begin(), table.end(), [&](const Department& d) { return d.code == code; }),
                "a department read is one of the table");
    fuzz::check(fachbereichCode(code) == code, "a code reads as itself");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t which = in.ConsumeIntegral<uint8_t>();
  switch (which % 4) {
    case 0: targetsFromEnvironment(in.ConsumeRemainingBytesAsString()); break;
    case 1: address(in.ConsumeRemainingBytesAsString()); break;
    case 2: tcpPorts(in); break;
    default: department(in.ConsumeRemainingBytesAsString()); break;
  }
  return 0;
}
