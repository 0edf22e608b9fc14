#include <windows.h>

#include <atomic>
#include <vector>

#include "platform/held_file_win32.h"
#include "platform/policy_block_win32.h"
#include "platform/process.h"
#include "platform/system_dll_win32.h"
#include "platform/tool_text_win32.h"
#include "platform/wide_win32.h"
#include "platform/win_cmdline.h"

namespace zel {
namespace {

using Clock = std::chrono::steady_clock;

// The exit code a deadline kill gives the child (and everything in its job).
constexpr UINT kKilledExitCode = 1;
constexpr DWORD kPipeBuffer = 64 * 1024;

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v == INVALID_HANDLE_VALUE ? nullptr : v) {}
  ~Handle() { reset(); }
  Handle(Handle&& o) noexcept : h(o.h) { o.h = nullptr; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h = o.h;
      o.h = nullptr;
    }
    return *this;
  }
  void reset() {
    if (h) ::CloseHandle(h);
    h = nullptr;
  }
  explicit operator bool() const { return h != nullptr; }
};

// The child's environment block is the process's Win32 environment, so PATH and PATHEXT are
// read from there too (the C runtime keeps a copy that SetEnvironmentVariableW does not touch).
std::string envVar(const wchar_t* name) {
  std::wstring buf(256, L'\0');
  for (;;) {
    DWORD n = ::GetEnvironmentVariableW(name, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) {
      buf.resize(n);
      return narrow(buf);
    }
    buf.resize(n);
  }
}

bool isFile(const std::string& path) {
  DWORD a = ::GetFileAttributesW(widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isPathLike(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

// One end of a captured stream: an overlapped named pipe whose reads are waited on together,
// so both streams drain at once (a child filling one pipe while we block on the other would
// hang) and the deadline is checked between reads, as the POSIX side does with poll.
struct Reader {
  HANDLE pipe = nullptr;
  Handle event;
  OVERLAPPED ov{};
  std::string* sink = nullptr;
  bool pending = false;
  char buf[16384];
};

// Creates our reading end and the child's writing end (inheritable) of one pipe.
Err makePipe(Reader& r, Handle& childEnd) {
  static std::atomic<unsigned> serial{0};
  std::wstring name = L"\\\\.\\pipe\\zel-proc-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                      std::to_wstring(serial.fetch_add(1)) + L"-" + std::to_wstring(::GetTickCount64());
  r.pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                              kPipeBuffer, kPipeBuffer, 0, nullptr);
  if (r.pipe == INVALID_HANDLE_VALUE) {
    r.pipe = nullptr;
    return Err::of("pipe: " + winErrorText(::GetLastError()));
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  childEnd = Handle(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING, 0, nullptr));
  r.event = Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!childEnd || !r.event) return Err::of("pipe: " + winErrorText(::GetLastError()));
  r.ov.hEvent = r.event.h;
  return Err::none();
}

// Starts the next read; false when the stream is finished (every writer closed its end).
bool arm(Reader& r) {
  // Completion, immediate or later, always signals the event: the loop treats both alike.
  if (::ReadFile(r.pipe, r.buf, sizeof r.buf, nullptr, &r.ov) || ::GetLastError() == ERROR_IO_PENDING) {
    r.pending = true;
    return true;
  }
  return false;
}

// Takes a finished read; false when the stream is finished.
bool collect(Reader& r) {
  DWORD n = 0;
  r.pending = false;
  if (!::GetOverlappedResult(r.pipe, &r.ov, &n, FALSE)) return false;
  r.sink->append(r.buf, n);
  return arm(r);
}

void closeReader(Reader& r) {
  if (r.pending) {
    // The buffer must outlive the read: cancel it and wait until the cancel is through.
    DWORD n = 0;
    ::CancelIoEx(r.pipe, &r.ov);
    ::GetOverlappedResult(r.pipe, &r.ov, &n, TRUE);
    r.pending = false;
  }
  if (r.pipe) ::CloseHandle(r.pipe);
  r.pipe = nullptr;
}

// A job that ends every process in it once its last handle closes. The child is put in it
// before it runs, so the deadline kill reaches whatever it started, and the tree also dies
// when this program ends for any reason (window closed, crash) while a tool still runs.
// A process in it that faults ends at once with its exception code instead of waiting in an
// error-reporting dialog until the deadline (JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION sets
// SEM_NOGPFAULTERRORBOX for every process of the job, also one that cleared it itself). The
// loader's missing-DLL box is kept away by the error mode the child inherits (startup.h).
Handle makeKillJob() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  info.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  if (!::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &info, sizeof info)) job.reset();
  return job;
}

std::atomic<ProcessStartFault> startFault{nullptr};

}  // namespace

void setProcessStartFault(ProcessStartFault fault) { startFault.store(fault); }

// Every child sits in a kill-on-close job whose only handle this process holds (not
// inheritable, and the child inherits only its pipe ends). However this process ends, the
// kernel closes that handle and the job kills the child and everything it started.
void endRunningChildren() {}
void endChildrenOnExit() {}

std::string lookPath(const std::string& name) {
  // ping, tracert and cmd are Windows' own: only the system folder's count.
  if (std::string tool = windowsSystemToolFile(name, systemToolDir()); !tool.empty()) return isFile(tool) ? tool : "";
  for (const std::string& cand : windowsProgramCandidates(name, envVar(L"PATH"), envVar(L"PATHEXT")))
    if (isFile(cand)) return cand;
  return "";
}

ProcessResult runProcess(const ProcessSpec& req) {
  ProcessResult r;
  // The same texts as on POSIX, so reports read alike whichever system took them.
  std::string path = lookPath(req.program);
  if (path.empty()) {
    if (!isPathLike(req.program)) {
      r.runError = Err::of("exec: \"" + req.program + "\": executable file not found in $PATH");
    } else {
      bool exists = ::GetFileAttributesW(widen(req.program).c_str()) != INVALID_FILE_ATTRIBUTES;
      r.runError = Err::of("fork/exec " + req.program + ": " +
                           (exists ? "permission denied" : "no such file or directory"));
    }
    return r;
  }
  std::wstring workDir = widen(req.workDir);
  if (!workDir.empty()) {
    // CreateProcessW would only say "the directory name is invalid"; name the folder instead.
    DWORD a = ::GetFileAttributesW(workDir.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
      DWORD code = a == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_DIRECTORY;
      r.runError = Err::of("chdir " + req.workDir + ": " + winErrorText(code));
      return r;
    }
  }

  Reader readers[2];
  readers[0].sink = &r.out;
  readers[1].sink = &r.err;
  Handle outChild, errChild;
  Err e = makePipe(readers[0], outChild);
  if (!e && !req.mergeOutput) e = makePipe(readers[1], errChild);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Handle nul(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  if (!e && !nul) e = Err::of("open NUL: " + winErrorText(::GetLastError()));
  if (e) {
    for (Reader& rd : readers) closeReader(rd);
    r.runError = e;
    return r;
  }

  // Only these handles go to the child. Without the list every inheritable handle would,
  // including the pipe ends of a run started at the same moment on another thread, and that
  // run would then wait for this child to close them.
  HANDLE inherit[3] = {nul.h, outChild.h, req.mergeOutput ? nullptr : errChild.h};
  const DWORD inheritCount = req.mergeOutput ? 2 : 3;
  SIZE_T attrSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<char> attrStore(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrStore.data());
  bool attrsReady = ::InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize) &&
                    ::UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                                inheritCount * sizeof(HANDLE), nullptr, nullptr);

  // The child's three standard handles are always these, whatever this process was started
  // with: also a program started with no standard handles at all (the window, from a scheduled
  // task) hands its tools their pipes. Unlike POSIX descriptors, a handle is no small number
  // that a new pipe could take in place of a missing standard one.
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = attrsReady ? sizeof si : sizeof si.StartupInfo;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul.h;
  si.StartupInfo.hStdOutput = outChild.h;
  si.StartupInfo.hStdError = req.mergeOutput ? outChild.h : errChild.h;
  si.lpAttributeList = attrsReady ? attrs : nullptr;
  DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | (attrsReady ? EXTENDED_STARTUPINFO_PRESENT : 0);
  // Without a console of our own (the window mode) a console tool would get a fresh console
  // window that flashes up for every run; it needs none, its output goes to the pipes. With a
  // console (the console mode) an unhidden child shares it, as any started program would.
  if (childGetsOwnConsole(req)) flags |= CREATE_NO_WINDOW;
  if (req.hideWindow) {
    si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;  // for a program that opens a window itself
    si.StartupInfo.wShowWindow = SW_HIDE;
  }

  std::wstring app = widen(path);
  std::wstring cmdline = widen(windowsCommandLine(req.program, req.args));
  PROCESS_INFORMATION pi{};
  // A program unpacked a moment ago may still be held by a virus scanner, which refuses the
  // start with a sharing violation until the scan is done (held_file_win32.h).
  BOOL created = FALSE;
  DWORD createErr = retryWhileHeld(
      [&] {
        if (ProcessStartFault fault = startFault.load())
          if (DWORD injected = fault(path)) return injected;
        created = ::CreateProcessW(app.c_str(), cmdline.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                   workDir.empty() ? nullptr : workDir.c_str(), &si.StartupInfo, &pi);
        return created ? ERROR_SUCCESS : ::GetLastError();
      },
      false);
  if (attrsReady) ::DeleteProcThreadAttributeList(attrs);
  // Our copies of the child's ends go at once: the streams end when the child's copies close.
  outChild.reset();
  errChild.reset();
  nul.reset();
  if (!created) {
    for (Reader& rd : readers) closeReader(rd);
    std::string blocked = startBlockText(createErr, path);
    r.runError = Err::of(blocked.empty() ? "fork/exec " + path + ": " + winErrorText(createErr) : blocked);
    return r;
  }
  Handle process(pi.hProcess), thread(pi.hThread);
  // Assigning fails when this program already sits in a job that forbids nesting (Windows 7);
  // the child then runs on its own and the deadline reaches only the child itself.
  Handle job = makeKillJob();
  if (job && !::AssignProcessToJobObject(job.h, process.h)) job.reset();
  ::ResumeThread(thread.h);
  thread.reset();
  r.started = true;

  auto kill = [&] {
    if (!job || !::TerminateJobObject(job.h, kKilledExitCode)) ::TerminateProcess(process.h, kKilledExitCode);
  };

  const bool hasDeadline = req.deadline.count() > 0;
  const auto deadline = Clock::now() + req.deadline;
  bool killed = false;
  auto killedAt = Clock::now();
  for (Reader& rd : readers)
    if (rd.pipe && !arm(rd)) closeReader(rd);
  for (;;) {
    HANDLE events[2];
    Reader* waiting[2];
    DWORD n = 0;
    for (Reader& rd : readers)
      if (rd.pipe) {
        events[n] = rd.event.h;
        waiting[n++] = &rd;
      }
    if (n == 0) break;
    DWORD timeout = INFINITE;
    auto now = Clock::now();
    if (hasDeadline && !killed) {
      if (now >= deadline) {
        kill();
        killed = true;
        killedAt = now;
        r.timedOut = true;
        continue;
      }
      timeout = static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    } else if (killed) {
      // After the kill, take what is still buffered but do not wait on stray holders of the pipe
      // (a process that escaped the job).
      auto left = std::chrono::milliseconds(500) -
                  std::chrono::duration_cast<std::chrono::milliseconds>(now - killedAt);
      if (left.count() <= 0) break;
      timeout = static_cast<DWORD>(left.count());
    }
    DWORD w = ::WaitForMultipleObjects(n, events, FALSE, timeout);
    if (w == WAIT_FAILED) break;
    if (w == WAIT_TIMEOUT) continue;
    // Serve every finished read, not only the first signalled one, so that a busy stdout does
    // not starve stderr.
    for (DWORD k = 0; k < n; ++k)
      if (HasOverlappedIoCompleted(&waiting[k]->ov) && !collect(*waiting[k])) closeReader(*waiting[k]);
  }
  for (Reader& rd : readers) closeReader(rd);

  if (!killed && hasDeadline) {
    // Output closed; the child may still be running (it closed its ends). Keep the deadline.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (::WaitForSingleObject(process.h, left > 0 ? static_cast<DWORD>(left) : 0) == WAIT_TIMEOUT) {
      kill();
      r.timedOut = true;
    }
  }
  ::WaitForSingleObject(process.h, INFINITE);
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.h, &code)) code = kKilledExitCode;
  r.exitCode = static_cast<int>(code);
  // A deadline kill shows as the exit code it was given ("exit status 1"); callers tell it
  // apart by timedOut, as they do on POSIX.
  if (code != 0) {
    std::string blocked = r.timedOut ? "" : exitBlockText(code, path);
    r.runError = Err::of(blocked.empty() ? exitStatusText(code) : blocked);
  }
  // Closing the job ends anything the tool left running: nothing it started outlives the call.
  return r;
}

}  // namespace zel
