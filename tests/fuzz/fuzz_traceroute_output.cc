// Traceroute's two output streams (the first part of the input is standard error) as the
// runner hands them over, cut to the kept size, through the patterns to the hop records, the
// line and the record's JSON.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>

#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "probes/traceroute.h"
#include "report/records_json.h"
#include "report/result_lines.h"

using namespace zel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string err = in.ConsumeRandomLengthString(4096);
  std::string out = in.ConsumeRemainingBytesAsString();

  Result<ToolCommand> cmd = tracerouteArgs("192.0.2.1");
  fuzz::check(cmd.ok(), "the command line is built");
  ProcessSpec proc;
  proc.program = cmd.value.program;
  proc.args = cmd.value.args;
  traceResult r;
  r.Cmd = commandLine(cmd.value);
  r.Raw = traceOutputText(proc, out, err);
  r.Hops = parseTraceHops(r.Raw);
  r.OK = !r.Hops.empty() || !isBlank(r.Raw);

  fuzz::check(r.Raw.size() <= kTraceRawLimit + kEllipsis.size(), "the kept output stays within its limit");
  for (const traceHop& h : r.Hops) {
    fuzz::check(h.N >= 1 && h.N <= 64, "hop numbers lie in 1..64");
    fuzz::check(!h.RTTMs || std::isfinite(*h.RTTMs), "a hop time is a finite number");
  }
  fuzz::checkLine(formatTrace(&r), "the result line is one line");
  fuzz::checkEncodes(toJSON(r), "the record can be encoded");
  return 0;
}
