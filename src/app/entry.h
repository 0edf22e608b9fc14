#pragma once

namespace zel {

// Console mode when ZEL_IPERF_CLI is exactly "1" (exit code = run status), else the window (0).
int runEntry();

}  // namespace zel
