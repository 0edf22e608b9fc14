#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "platform/process.h"

extern char** environ;

namespace zel {
namespace {

using Clock = std::chrono::steady_clock;

bool isExecutableFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The process groups of the children that runProcess is running, each the child's pid. Read by
// signal handlers and exit paths, so: a fixed table of lock-free atomics, nothing allocated.
// A slot holds a group from the spawn until the child is about to be reaped; the unreaped child
// keeps its pid, so a group id in the table never names a stranger's processes.
constexpr size_t kRunningSlots = 64;
std::atomic<pid_t> gRunning[kRunningSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free, "read from signal handlers");

// The slot taken, or kRunningSlots when all are taken (the child then still dies with this
// process through the parent-death signal, though what it started may not).
size_t registerGroup(pid_t pid) {
  for (size_t i = 0; i < kRunningSlots; ++i) {
    pid_t free = 0;
    if (gRunning[i].compare_exchange_strong(free, pid)) return i;
  }
  return kRunningSlots;
}

void unregisterGroup(size_t slot) {
  if (slot < kRunningSlots) gRunning[slot].store(0);
}

// Waits until the child has exited without reaping it. With `block` false, returns false while
// it still runs.
bool waitExited(pid_t pid, bool block) {
  for (;;) {
    siginfo_t info{};
    int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    if (rc == 0) return block || info.si_pid == pid;
    if (errno != EINTR) return true;  // nothing left to wait for
  }
}

// Ends what the child left running in its group, frees its slot and reaps it. The kill comes
// first: until the reap the exited child still holds the group's id.
int reap(pid_t pid, size_t slot) {
  ::kill(-pid, SIGKILL);
  unregisterGroup(slot);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

void onExitSignal(int sig) {
  const int saved = errno;
  endRunningChildren();
  // The signal's own default action ends the process once the handler returns, so whoever
  // started this program sees it ended by that signal.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved;
}

}  // namespace

void endRunningChildren() {
  for (std::atomic<pid_t>& g : gRunning) {
    pid_t pid = g.load();
    if (pid > 0) ::kill(-pid, SIGKILL);
  }
}

void endChildrenOnExit() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the program was started to ignore (nohup) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = onExitSignal;
    ::sigemptyset(&sa.sa_mask);
    for (int other : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&sa.sa_mask, other);
    ::sigaction(sig, &sa, nullptr);
  }
  std::atexit(endRunningChildren);
}

std::string lookPath(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : "";
  std::string path = getenv("PATH") ? getenv("PATH") : "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& dir : split(path, ':')) {
    std::string cand = (dir.empty() ? "." : dir) + "/" + name;
    if (isExecutableFile(cand)) return cand;
  }
  return "";
}

ProcessResult runProcess(const ProcessSpec& req) {
  ProcessResult r;
  std::string path = lookPath(req.program);
  if (path.empty()) {
    if (req.program.find('/') == std::string::npos) {
      r.runError = Err::of("exec: \"" + req.program + "\": executable file not found in $PATH");
    } else {
      r.runError = Err::of("fork/exec " + req.program + ": " +
                           (::access(req.program.c_str(), F_OK) == 0 ? "permission denied"
                                                                      : "no such file or directory"));
    }
    return r;
  }

  int outPipe[2], errPipe[2] = {-1, -1}, execPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || (!req.mergeOutput && ::pipe2(errPipe, O_CLOEXEC) != 0) ||
      ::pipe2(execPipe, O_CLOEXEC) != 0) {
    r.runError = Err::of(std::string("pipe: ") + std::strerror(errno));
    return r;
  }

  std::vector<std::string> argvStore;
  argvStore.push_back(req.program);
  argvStore.insert(argvStore.end(), req.args.begin(), req.args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t parent = ::getpid();
  // vfork, not fork: the child borrows this process's memory until its exec instead of copying
  // the page tables of the whole program and its libraries (milliseconds per tool for a
  // program of this size). The child therefore only makes system calls on values prepared
  // above, and no handler of this program may run in it: every signal stays blocked from
  // before the vfork until the child has set the caught ones back to their default (its
  // handler table is its own; only the memory is shared), as posix_spawn does. posix_spawn
  // itself cannot set the parent-death signal below.
  sigset_t all, before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  // The registry slot, taken by the child itself in the memory it shares with this process
  // (see below); stays kRunningSlots if it ends before that.
  volatile size_t childSlot = kRunningSlots;
  pid_t pid = ::vfork();
  if (pid < 0) {
    const int e = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    r.runError = Err::of(std::string("fork: ") + std::strerror(e));
    return r;
  }
  if (pid == 0) {
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction sa {};
      if (::sigaction(sig, nullptr, &sa) != 0 || sa.sa_handler == SIG_DFL || sa.sa_handler == SIG_IGN) continue;
      sa.sa_handler = SIG_DFL;
      sa.sa_flags = 0;
      ::sigaction(sig, &sa, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    // Child: own process group so a deadline kills the tool and anything it started.
    ::setpgid(0, 0);
#ifdef __linux__
    // Should this program end before the child has registered itself below, or end in a way
    // that runs no handler at all (a crash), the kernel kills the child. exec of a tool with
    // file capabilities (ping) clears this; the registry covers it from then on.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
#else
    (void)parent;
#endif
    // Registered before the exec, by the child: the parent's thread resumes only after the
    // exec, and a tool may start processes of its own before that thread is scheduled again.
    // Any way out of the program taken meanwhile (another thread's exit, a signal handled on
    // another thread) would then miss the group and leave what the tool started running.
    // The table is lock-free atomics, and the child shares this process's memory until its exec.
    childSlot = registerGroup(::getpid());
    // The tool's standard descriptors. Each source is first moved above 2: in a program
    // started with its standard descriptors closed, a pipe end may itself be 0, 1 or 2, where
    // one copy would overwrite another and a copy onto itself would stay close-on-exec (the
    // tool would lose its output). Every descriptor above 2 is close-on-exec, so the tool
    // inherits these three only.
    int src[3] = {::open("/dev/null", O_RDONLY | O_CLOEXEC), outPipe[1], req.mergeOutput ? outPipe[1] : errPipe[1]};
    for (int& fd : src)
      if (fd >= 0 && fd <= 2) fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    for (int target = 0; target < 3; ++target)
      if (src[target] >= 0) ::dup2(src[target], target);
    int stage = 0;
    if (!req.workDir.empty() && ::chdir(req.workDir.c_str()) != 0) {
      stage = 1;
    } else {
      ::execve(path.c_str(), argv.data(), environ);
      stage = 2;
    }
    int report[2] = {stage, errno};
    ssize_t w = ::write(execPipe[1], report, sizeof report);
    (void)w;
    ::_exit(127);
  }
  const size_t slot = childSlot;
  ::setpgid(pid, pid);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  closeFd(outPipe[1]);
  closeFd(errPipe[1]);
  closeFd(execPipe[1]);

  int report[2] = {0, 0};
  ssize_t got;
  do {
    got = ::read(execPipe[0], report, sizeof report);
  } while (got < 0 && errno == EINTR);
  closeFd(execPipe[0]);
  if (got == static_cast<ssize_t>(sizeof report)) {
    reap(pid, slot);
    closeFd(outPipe[0]);
    closeFd(errPipe[0]);
    r.runError = Err::of(report[0] == 1 ? "chdir " + req.workDir + ": " + std::strerror(report[1])
                                        : "fork/exec " + path + ": " + std::strerror(report[1]));
    return r;
  }
  r.started = true;

  const bool hasDeadline = req.deadline.count() > 0;
  const auto deadline = Clock::now() + req.deadline;
  bool killed = false;
  auto killedAt = Clock::now();
  int fds[2] = {outPipe[0], errPipe[0]};
  std::string* sinks[2] = {&r.out, &r.err};
  char buf[16384];
  while (fds[0] >= 0 || fds[1] >= 0) {
    int timeout = -1;
    auto now = Clock::now();
    if (hasDeadline && !killed) {
      if (now >= deadline) {
        ::kill(-pid, SIGKILL);
        killed = true;
        killedAt = now;
        r.timedOut = true;
        continue;
      }
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    } else if (killed) {
      // After the kill, take what is still buffered but do not wait on stray holders of the pipe.
      auto left = std::chrono::milliseconds(500) -
                  std::chrono::duration_cast<std::chrono::milliseconds>(now - killedAt);
      if (left.count() <= 0) break;
      timeout = static_cast<int>(left.count());
    }
    pollfd p[2];
    int n = 0, idx[2];
    for (int i = 0; i < 2; ++i)
      if (fds[i] >= 0) {
        p[n] = {fds[i], POLLIN, 0};
        idx[n++] = i;
      }
    int rc = ::poll(p, n, timeout);
    if (rc < 0 && errno != EINTR) break;
    for (int k = 0; k < n && rc > 0; ++k) {
      if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t m = ::read(fds[idx[k]], buf, sizeof buf);
      if (m > 0) {
        sinks[idx[k]]->append(buf, static_cast<size_t>(m));
      } else if (m == 0 || (errno != EINTR && errno != EAGAIN)) {
        closeFd(fds[idx[k]]);
      }
    }
  }
  closeFd(fds[0]);
  closeFd(fds[1]);

  if (!killed && hasDeadline) {
    // Output closed; the child may still be running (it closed its ends). Keep the deadline,
    // polling quickly first (the usual case is a child that is just exiting), then backing off.
    useconds_t pause = 100;
    while (!waitExited(pid, false)) {
      if (Clock::now() >= deadline) {
        ::kill(-pid, SIGKILL);
        r.timedOut = true;
        waitExited(pid, true);
        break;
      }
      ::usleep(pause);
      pause = std::min<useconds_t>(pause * 2, 10000);
    }
  } else {
    waitExited(pid, true);
  }
  // Nothing the tool started outlives the call.
  const int status = reap(pid, slot);
  if (WIFEXITED(status)) {
    r.exitCode = WEXITSTATUS(status);
    if (r.exitCode != 0) r.runError = Err::of(exitStatusText(static_cast<unsigned long>(r.exitCode)));
  } else if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    r.runError = Err::of(std::string("signal: ") + (sig == SIGKILL ? "killed" : strsignal(sig)));
  }
  return r;
}

}  // namespace zel
