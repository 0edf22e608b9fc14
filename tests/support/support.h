// Helpers for tests: source and build paths, temporary folders, environment overrides and
// background fixture processes on loopback.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zel::test {

std::string sourceDir();  // the project's source tree
std::string binaryDir();  // the build tree

// A fresh folder, removed with everything below it when the object goes.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// Sets (or, with nullopt, unsets) an environment variable and restores it when the object goes.
struct ScopedEnv {
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  std::string name;
  std::optional<std::string> old;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int freePort();
// A UDP port on 127.0.0.1 that was free a moment ago.
int freeUDPPort();
// True when a socket can be bound to ::1 (the machine has IPv6 loopback).
bool haveIPv6Loopback();
// Waits until host:port accepts TCP connections; false after the limit.
bool waitForPort(const std::string& host, int port, std::chrono::milliseconds limit);

// A process running beside the test (a fixture server). Stopped (SIGTERM, then SIGKILL) and
// reaped when the object goes. Its output goes to `logPath` when given.
struct Background {
  Background() = default;
  Background(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
             const std::string& logPath = "");
  ~Background();
  Background(Background&& o) noexcept;
  Background& operator=(Background&& o) noexcept;
  void stop();
  bool running();
  pid_t pid = -1;
};

// Runs a command to completion (no shell); returns its exit code, output in *out when given.
int run(const std::vector<std::string>& argv, std::string* out = nullptr,
        const std::map<std::string, std::string>& env = {});

// Reads a whole file ("" when it cannot be read).
std::string slurp(const std::string& path);

}  // namespace zel::test
