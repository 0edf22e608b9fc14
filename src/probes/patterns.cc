#include "probes/patterns.h"

#include <string_view>
#include <utility>
#include <vector>

namespace zel {

// Compiled on first use (a function's static is made once, thread-safely): the Unicode letter
// classes take more instructions to compile than the rest of a short run's start, and a run
// without pings or without traceroutes never needs that probe's set. Never destroyed: freeing
// the compiled programs would only delay the exit.
const PingPatterns& pingPatterns() {
  static const PingPatterns* patterns = new PingPatterns;
  return *patterns;
}

const TracePatterns& tracePatterns() {
  static const TracePatterns* patterns = new TracePatterns;
  return *patterns;
}

size_t warmProbePatterns(bool ping, bool trace) {
  // Traceroute's set first: toward a near target it is the tool that ends soonest (at the first
  // hop that answers), while ping always takes its full count of seconds.
  std::vector<std::pair<const RE2*, std::string_view>> samples;
  if (trace) {
    const TracePatterns& t = tracePatterns();
    samples.insert(samples.end(), {
        {&t.traceHopLine, " 1  192.0.2.1  0.512 ms  0.498 ms  0.475 ms"},
        {&t.traceIPv4, " 1  192.0.2.1  0.512 ms"},
        {&t.traceIPv6, " 1  2001:db8::1  0.512 ms"},
        {&t.traceRTT, "192.0.2.1  0.512 ms  0.498 ms"},
    });
  }
  if (ping) {
    const PingPatterns& p = pingPatterns();
    samples.insert(samples.end(), {
        {&p.pingTime, "Antwort von 10.0.0.1: Bytes=32 Zeit=14ms TTL=117"},
        {&p.pingReceived, "3 packets transmitted, 3 received, 0% packet loss"},
        {&p.pingEmpfangen, "Pakete: Gesendet = 4, Empfangen = 4, Verloren = 0"},
        {&p.pingGesendet, "Pakete: Gesendet = 4, Empfangen = 4, Verloren = 0"},
        {&p.pingTransmitted, "3 packets transmitted, 3 received, 0% packet loss"},
        {&p.pingReplyTTL, "Ответ от 10.0.0.1: число байт=32 время=14мс TTL=117"},
        {&p.pingReplyEnd, "Ответ от fd00::1: время=7мс"},
        {&p.pingValue, "время=7мс"},
        {&p.pingCount, "envoyés = 4, reçus = 4, perdus = 0"},
    });
  }
  size_t matched = 0;
  for (const auto& [re, text] : samples) {
    // As the parsers ask: the whole match and the first group where there is one. A search
    // that wants where its match starts builds the reverse program; a plain yes/no match
    // would not.
    re2::StringPiece sub[2];
    int n = re->NumberOfCapturingGroups() > 0 ? 2 : 1;
    if (re->Match(text, 0, text.size(), RE2::UNANCHORED, sub, n)) ++matched;
  }
  return matched;
}

}  // namespace zel
