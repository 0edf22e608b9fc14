// A stand-in for the operating system's ping/traceroute/tracert tools during a test: the
// scripts under tests/fixtures/fake_tools go first on PATH and replay a recorded sample.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/support.h"

namespace zel::test {

struct FakeToolOptions {
  std::string stdoutSample;  // file name under tests/fixtures/fake_tools/samples, or a path
  std::string stderrSample;
  bool hang = false;  // block after the output until killed
  int exitCode = 0;
};

struct FakeTool {
  explicit FakeTool(const FakeToolOptions& o);
  // True once the tool was started.
  bool ran() const;
  // The arguments the tool was started with.
  std::vector<std::string> args() const;

  TempDir dir;
  std::vector<std::unique_ptr<ScopedEnv>> env;
};

// Full path of a recorded sample.
std::string fakeToolSample(const std::string& name);

// A PATH on which no ping/traceroute/tracert exists (a program-not-found run).
struct NoToolsOnPath {
  NoToolsOnPath();
  TempDir dir;
  ScopedEnv path;
};

}  // namespace zel::test
