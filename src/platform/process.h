// Child processes: an argument vector (never a shell), a deadline that kills the whole
// process group, and output captured completely in memory. What a child leaves running in its
// process group (POSIX) or job (Windows) ends with the call that ran it, and with the program.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/err.h"

namespace zel {

struct ProcessSpec {
  std::string program;            // a name looked up on the search path, or a path
  std::vector<std::string> args;  // without the program name
  std::string workDir;            // empty: the current directory
  std::chrono::milliseconds deadline{0};  // 0: no deadline
  bool mergeOutput = false;       // standard error goes into `out` too
  bool hideWindow = true;         // Windows: no console window
};

struct ProcessResult {
  bool started = false;
  bool timedOut = false;  // the deadline passed and the child was killed
  std::string out;        // standard output (and error when merged)
  std::string err;        // standard error when not merged
  // Set when the program could not start, exited non-zero or was killed. Its text is the
  // runner's own: `exec: "x": executable file not found in $PATH`, "exit status 2",
  // "exit status 0xc0000135" (statuses from 65536 on in hex), "signal: killed".
  Err runError;
  int exitCode = -1;
};

ProcessResult runProcess(const ProcessSpec& req);

// POSIX: ends every child that runProcess is running, with everything in its process group;
// the waiting calls then return. Async-signal-safe, for ways out that skip exit handlers
// (_Exit). Windows: nothing to do, see endChildrenOnExit.
void endRunningChildren();

// Makes every way out of the process end the running children: exit() and a return from main,
// and on POSIX the signals SIGINT, SIGTERM and SIGHUP (which then end the process as their
// default action would). Call once at start-up. Windows needs nothing: the kernel closes the
// job handles of a process that ends, however it ends, and each job then kills its processes.
void endChildrenOnExit();

// Full path of an executable found on the search path, or the empty text.
std::string lookPath(const std::string& name);

// Text form of an exit status as the runner writes it ("exit status 3", "exit status 0x...").
std::string exitStatusText(unsigned long status);

}  // namespace zel
