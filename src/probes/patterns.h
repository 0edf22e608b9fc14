// The regular expressions of the ping and traceroute probes, each probe's set prepared once, on
// its first use.
#pragma once

#include <re2/re2.h>

namespace zel {

struct PingPatterns {
  RE2 pingTime{R"((?i)(?:time|zeit|rtt)[<=]?\s*(\d+(?:[.,]\d+)?)\s*ms)"};
  RE2 pingReceived{R"((?i)(\d+)\s+(?:packets?\s+received|received|empfangen))"};
  RE2 pingEmpfangen{R"((?i)empfangen\s*=\s*(\d+))"};
  RE2 pingGesendet{R"((?i)gesendet\s*=\s*(\d+))"};
  RE2 pingTransmitted{R"((?i)(\d+)\s+packets?\s+transmitted)"};
  // A reply of Windows ping in any display language: its time ("=" or "<", the number, a unit
  // word in the language's letters or none) right before "TTL=", which every language keeps:
  // "temps=14 ms TTL=117", "время=14мс TTL=117", "时间<1ms TTL=64", "tiempo<1m TTL=128".
  RE2 pingReplyTTL{R"([=<][ \t]*(\d+(?:[.,]\d+)?)[ \t]*\pL*[ \t]*TTL=)"};
  // An IPv6 reply carries no TTL: the address, later its colon, and the one time ending the
  // line ("::1 からの応答: 時間 <1ms", "Ответ от fd00::1: время=7мс"). Group 2 is the unit word,
  // which may be at most pingUnitMax letters long: the caller checks that, because a counted
  // repeat of a Unicode class ("\pL{0,5}") compiles into five copies of its automaton, ten times
  // the work of all the other patterns together.
  RE2 pingReplyEnd{R"([0-9A-Fa-f]*:[0-9A-Fa-f]*:.*:[^=<]*[=<][ \t]*(\d+(?:[.,]\d+)?)[ \t]*(\pL*)[ \t]*$)"};
  static constexpr size_t pingUnitMax = 5;
  // A number after "=" or "<": more than one on a line makes it a statistics line.
  RE2 pingValue{R"([=<][ \t]*\d)"};
  // A count after "=" that no unit word follows: the statistics line of Windows ping holds
  // three of them in every language, sent = received + lost ("envoyés = 4, reçus = 4,
  // perdus = 0", "已发送 = 4，已接收 = 4，丢失 = 0").
  RE2 pingCount{R"(=[ \t]*(\d+)[ \t]*(\pL)?)"};
};

struct TracePatterns {
  RE2 traceHopLine{R"((?m)^\s*(\d+)\s+(\S.*)$)"};
  RE2 traceIPv4{R"(\b(\d{1,3}(?:\.\d{1,3}){3})\b)"};
  RE2 traceIPv6{R"(\b([0-9a-fA-F:]+:[0-9a-fA-F:]+)\b)"};
  // A reply time with its unit word in any language ("12 ms", "<1 мс", "3 毫秒"): a number
  // standing on its own (line start, blank or "<" before it), so that the digits of an
  // address or a host name never count. The lazy "^.*?" in front finds the same first match
  // as a search would, but anchored: RE2 then takes the submatch from the short hop text
  // directly, without the reverse program a search needs for where the match starts. For
  // the Unicode letter class that program takes longer to build than the whole traceroute
  // toward a near target.
  RE2 traceRTT{R"(^(?s:.*?)(?:^|[\s<])(\d+(?:[.,]\d+)?)\s*\pL+(?:\s|$))"};
};

// Each built on its first call; read-only afterwards.
const PingPatterns& pingPatterns();
const TracePatterns& tracePatterns();

// Builds the sets a run will use (ping's, traceroute's) and runs each of their patterns once
// over a sample it matches, so that the parts RE2 builds only at a first match (the reverse
// program that finds where a match starts) exist too. Meant for a thread that runs while the
// first tools do; returns how many samples matched (all of them, unless a pattern and its
// sample have drifted apart).
size_t warmProbePatterns(bool ping, bool trace);

}  // namespace zel
