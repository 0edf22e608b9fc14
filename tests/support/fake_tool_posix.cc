#include "support/fake_tool.h"

#include <cstdlib>

namespace zel::test {

std::string fakeToolSample(const std::string& name) {
  if (name.empty() || name.front() == '/') return name;
  return sourceDir() + "/tests/fixtures/fake_tools/samples/" + name;
}

FakeTool::FakeTool(const FakeToolOptions& o) {
  const char* oldPath = std::getenv("PATH");
  std::string path = sourceDir() + "/tests/fixtures/fake_tools:" + (oldPath ? oldPath : "/usr/bin:/bin");
  env.push_back(std::make_unique<ScopedEnv>("PATH", path));
  env.push_back(std::make_unique<ScopedEnv>("FAKE_TOOL_ARGS", dir.file("args")));
  env.push_back(std::make_unique<ScopedEnv>("FAKE_TOOL_STDOUT", fakeToolSample(o.stdoutSample)));
  env.push_back(std::make_unique<ScopedEnv>("FAKE_TOOL_STDERR", fakeToolSample(o.stderrSample)));
  env.push_back(std::make_unique<ScopedEnv>("FAKE_TOOL_HANG", o.hang ? "1" : "0"));
  env.push_back(std::make_unique<ScopedEnv>("FAKE_TOOL_EXIT", std::to_string(o.exitCode)));
}

bool FakeTool::ran() const { return !slurp(dir.file("args")).empty(); }

std::vector<std::string> FakeTool::args() const {
  std::vector<std::string> out;
  std::string all = slurp(dir.file("args"));
  size_t start = 0;
  while (start < all.size()) {
    size_t nl = all.find('\n', start);
    if (nl == std::string::npos) nl = all.size();
    out.push_back(all.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

NoToolsOnPath::NoToolsOnPath() : path("PATH", dir.path) {}

}  // namespace zel::test
