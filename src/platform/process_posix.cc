#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

}  // namespace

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

  pid_t pid = ::fork();
  if (pid < 0) {
    r.runError = Err::of(std::string("fork: ") + std::strerror(errno));
    return r;
  }
  if (pid == 0) {
    // Child: own process group so a deadline kills the tool and anything it started.
    ::setpgid(0, 0);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(req.mergeOutput ? outPipe[1] : errPipe[1], 2);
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
  ::setpgid(pid, pid);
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
    ::waitpid(pid, nullptr, 0);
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

  int status = 0;
  if (!killed && hasDeadline) {
    // Output closed; the child may still be running (it closed its ends). Keep the deadline,
    // polling quickly first (the usual case is a child that is just exiting), then backing off.
    useconds_t pause = 100;
    for (;;) {
      pid_t w = ::waitpid(pid, &status, WNOHANG);
      if (w == pid) break;
      if (Clock::now() >= deadline) {
        ::kill(-pid, SIGKILL);
        r.timedOut = true;
        ::waitpid(pid, &status, 0);
        break;
      }
      ::usleep(pause);
      pause = std::min<useconds_t>(pause * 2, 10000);
    }
  } else {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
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
