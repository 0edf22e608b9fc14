#pragma once

#include <functional>

namespace zel {

// Console mode when ZEL_IPERF_CLI is exactly "1" (the exit code is the run status);
// otherwise the window front end `gui` runs and the exit code is 0.
int runEntry(const std::function<void()>& gui);

}  // namespace zel
