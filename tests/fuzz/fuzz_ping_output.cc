// Ping's output as the runner hands it over (turned into UTF-8 text), through the patterns to
// the record, its line and its JSON: no reply count beyond what was read, no number that JSON
// cannot hold.
#include <cmath>

#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "platform/tool_text.h"
#include "probes/ping.h"
#include "report/records_json.h"
#include "report/result_lines.h"

using namespace zel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ToolCommand cmd = pingArgs("192.0.2.1");
  ProcessSpec proc;
  proc.program = cmd.program;
  proc.args = cmd.args;
  proc.mergeOutput = true;
  std::string text = toolOutputText(proc, fuzz::asText(data, size));

  pingResult r;
  r.IP = "192.0.2.1";
  r.Scope = "public";
  r.Via = "system";
  r.Cmd = commandLine(cmd);
  parsePingOutput(text, &r);
  r.OK = r.Recv > 0;
  if (!r.OK) r.Error = trimCut(text, 180);

  fuzz::check(r.Recv >= 0, "the reply count is not negative");
  fuzz::check(std::isfinite(r.LossPct), "the loss is a finite number");
  fuzz::check(!r.AvgMs || std::isfinite(*r.AvgMs), "the mean time is a finite number");
  fuzz::checkLine(formatPing(r), "the result line is one line");
  fuzz::checkEncodes(toJSON(r), "the record can be encoded");
  return 0;
}
