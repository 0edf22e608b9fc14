// iperf3's JSON report, upload or download (the first byte chooses), as the client's run reads
// it: through to the result line and the record's JSON, which must always be writable.
#include "base/json_read.h"
#include "base/text.h"
#include "fuzz/fuzz_check.h"
#include "iperf/iperf_test_run.h"
#include "report/records_json.h"
#include "report/result_lines.h"

using namespace zel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool download = data[0] & 1;
  ParsedIperf parsed = parseIperfJSON(fuzz::asText(data + 1, size - 1), download);
  Target t;
  t.Host = "127.0.0.1";
  testResult tr;
  tr.Cmd.push_back("iperf3");
  for (const std::string& a : iperfArgs(t, download)) tr.Cmd.push_back(a);
  if (parsed.err) {
    tr.Error = trimCut(parsed.err.text, 400);
  } else {
    fuzz::check(parsed.sum.has_value(), "a read report has a summary");
    tr.OK = true;
    tr.Summary = parsed.sum;
    tr.RawEnd = parsed.rawEnd;
    Result<Json> end = parseJSON(tr.RawEnd, NegativeZero::signedDouble);
    fuzz::check(end.ok() && end.value.is_object(), "the kept end object reads back as an object");
  }
  fuzz::checkLine(formatTest(download ? "Download" : "Upload", &tr), "the result line is one line");
  serverResult sr;
  sr.Label = "Ziel";
  sr.Server = t.Host;
  sr.Port = t.Port;
  (download ? sr.Download : sr.Upload) = tr;
  fuzz::checkEncodes(toJSON(sr), "the record can be encoded");
  return 0;
}
