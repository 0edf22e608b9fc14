// The nine regular expressions of the ping and traceroute probes, prepared once at start-up.
#pragma once

#include <re2/re2.h>

namespace zel {

struct ProbePatterns {
  RE2 pingTime{R"((?i)(?:time|zeit|rtt)[<=]?\s*(\d+(?:[.,]\d+)?)\s*ms)"};
  RE2 pingReceived{R"((?i)(\d+)\s+(?:packets?\s+received|received|empfangen))"};
  RE2 pingEmpfangen{R"((?i)empfangen\s*=\s*(\d+))"};
  RE2 pingGesendet{R"((?i)gesendet\s*=\s*(\d+))"};
  RE2 pingTransmitted{R"((?i)(\d+)\s+packets?\s+transmitted)"};
  RE2 traceHopLine{R"((?m)^\s*(\d+)\s+(\S.*)$)"};
  RE2 traceIPv4{R"(\b(\d{1,3}(?:\.\d{1,3}){3})\b)"};
  RE2 traceIPv6{R"(\b([0-9a-fA-F:]+:[0-9a-fA-F:]+)\b)"};
  RE2 traceRTT{R"((?i)(<\s*)?(\d+(?:[.,]\d+)?)\s*ms)"};
};

// Built before main runs; read-only afterwards.
const ProbePatterns& probePatterns();

}  // namespace zel
