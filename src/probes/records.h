// Result records of the network probes. Plain values; the caller owns what a probe returns.
// Field order is the order of the members in the run report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zel {

// One probe address: canonical address text, scope word, origin word.
struct addrProbe {
  std::string IP;
  std::string Scope;  // "private", "public", "unknown"
  std::string Via;    // "system", "public-dns", "system+public-dns"
};

struct dnsView {
  std::string Resolver;
  std::vector<std::string> IPs;  // JSON null when empty
  std::string Error;             // left out when empty
  int64_t ElapsedMs = 0;
};

struct dnsResult {
  bool OK = false;
  std::string Error;  // left out when empty
  std::string QName;
  dnsView System;
  dnsView Public;
  std::vector<std::string> PrivateIPs;  // JSON null when empty
  std::vector<std::string> PublicIPs;   // JSON null when empty
  bool SameAnswers = false;
  bool MissingPrivate = false;
  bool MissingPublic = false;
};

struct pingResult {
  bool OK = false;
  std::string Error;  // left out when empty
  std::string IP;
  std::string Scope;
  std::string Via;  // left out when empty
  int64_t Sent = 3;
  int64_t Recv = 0;
  double LossPct = 0;
  std::optional<double> AvgMs;                  // left out when absent
  std::optional<std::vector<std::string>> Cmd;  // JSON null when no command was run
};

struct httpResult {
  bool OK = false;
  std::string Error;  // left out when empty
  std::string IP;
  std::string Scope;
  std::string Via;  // left out when empty
  std::string URL;
  std::string SNI;     // left out when empty
  int64_t Status = 0;  // left out when 0
  int64_t ElapsedMs = 0;
  bool TLS = false;
};

struct tcpResult {
  bool OK = false;
  std::string Error;  // left out when empty
  std::string IP;
  std::string Scope;
  std::string Via;  // left out when empty
  int64_t Port = 0;
  std::string Service;  // left out when empty
  int64_t ElapsedMs = 0;
};

struct traceHop {
  int64_t N = 0;
  std::string Host;             // left out when empty
  std::optional<double> RTTMs;  // left out when absent
  bool Timeout = false;         // left out when false
};

struct traceResult {
  bool OK = false;
  std::string Error;                            // left out when empty
  std::optional<std::vector<std::string>> Cmd;  // JSON null when never set
  std::vector<traceHop> Hops;                   // left out when empty
  std::string Raw;                              // left out when empty
};

}  // namespace zel
