// Minimises, maximises and restores another program's top-level window as the user does from
// its title bar and the task bar, and prints where the window is, for the window tests under
// Wine (there is no window manager on their X server to do it, and X11 tools cannot reach
// Wine's own state).
//
//   window_state TITLE show      prints the window's state
//   window_state TITLE minimise  minimises it, then prints its state once it is minimised
//   window_state TITLE maximise  maximises it, then prints its state once it is maximised
//   window_state TITLE restore   restores it, then prints its state once it is neither
//                                minimised nor maximised
//   window_state TITLE sync      returns once the window's thread has taken the messages
//                                sent to it before (three round trips), then prints its state
//   window_state TITLE size W H  gives it a client area of W x H, as a drag on its edge ends,
//                                then prints its state once it has that size
//
// The state is one line:
//   iconic=0|1 zoomed=0|1 window=X,Y,W,H client=WxH normal=X,Y,W,H work=X,Y,W,H
// iconic, zoomed: IsIconic, IsZoomed; window: GetWindowRect (screen); client: GetClientRect;
// normal: GetWindowPlacement's rcNormalPosition, where the window goes when restored
// (workspace coordinates: the same as the screen's while no application bar takes part of
// it); work: the work area of the window's monitor (screen), which a maximised window fills.
// Exit code 0; 1 when the window is not found or does not reach the state within 10 s; 2 usage.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Each wait below: 100 polls 100 ms apart.
constexpr int kPolls = 100;

HWND findWindow(const wchar_t* title) {
  for (int i = 0; i < kPolls; ++i) {
    if (HWND h = FindWindowW(nullptr, title)) return h;
    Sleep(100);
  }
  return nullptr;
}

bool waitShown(HWND h, bool iconic, bool zoomed) {
  for (int i = 0; i < kPolls; ++i) {
    if ((IsIconic(h) != FALSE) == iconic && (IsZoomed(h) != FALSE) == zoomed) return true;
    Sleep(100);
  }
  return false;
}

bool waitClient(HWND h, long w, long ht) {
  for (int i = 0; i < kPolls; ++i) {
    RECT c{};
    if (GetClientRect(h, &c) && c.right - c.left == w && c.bottom - c.top == ht) return true;
    Sleep(100);
  }
  return false;
}

// A sent message is taken when the window's thread next asks for messages, so each answer
// comes after the thread has finished what it was handling; the third after it has gone back
// to its loop at least twice.
bool syncThread(HWND h) {
  for (int i = 0; i < 3; ++i) {
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &r)) return false;
  }
  return true;
}

// The client area to W x H, the frame kept as it is, the top-left corner in place.
bool resizeClient(HWND h, long w, long ht) {
  RECT win{}, c{};
  if (!GetWindowRect(h, &win) || !GetClientRect(h, &c)) return false;
  const long fw = (win.right - win.left) - (c.right - c.left);
  const long fh = (win.bottom - win.top) - (c.bottom - c.top);
  SetWindowPos(h, nullptr, 0, 0, w + fw, ht + fh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return waitClient(h, w, ht);
}

void printState(HWND h) {
  RECT w{}, c{};
  GetWindowRect(h, &w);
  GetClientRect(h, &c);
  WINDOWPLACEMENT p{};
  p.length = sizeof p;
  GetWindowPlacement(h, &p);
  const RECT& n = p.rcNormalPosition;
  MONITORINFO m{};
  m.cbSize = sizeof m;
  GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &m);
  const RECT& a = m.rcWork;
  std::printf("iconic=%d zoomed=%d window=%ld,%ld,%ld,%ld client=%ldx%ld normal=%ld,%ld,%ld,%ld "
              "work=%ld,%ld,%ld,%ld\n",
              IsIconic(h) ? 1 : 0, IsZoomed(h) ? 1 : 0, w.left, w.top, w.right - w.left,
              w.bottom - w.top, c.right - c.left, c.bottom - c.top, n.left, n.top,
              n.right - n.left, n.bottom - n.top, a.left, a.top, a.right - a.left,
              a.bottom - a.top);
  std::fflush(stdout);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::wstring what = argv && argc >= 3 ? argv[2] : L"";
  if (argc != (what == L"size" ? 5 : 3)) {
    std::fprintf(stderr, "usage: window_state TITLE show|minimise|maximise|restore|sync|size W H\n");
    return 2;
  }
  HWND h = findWindow(argv[1]);
  if (!h) {
    std::fprintf(stderr, "no top-level window with that title\n");
    return 1;
  }
  if (what == L"minimise" || what == L"maximise" || what == L"restore") {
    const bool minimise = what == L"minimise", maximise = what == L"maximise";
    // The title bar's buttons and the task bar ask the window through WM_SYSCOMMAND, which its
    // window procedure hands to DefWindowProc; posted, so a busy window does not block this
    // program, and the state is then polled.
    PostMessageW(h, WM_SYSCOMMAND, minimise ? SC_MINIMIZE : maximise ? SC_MAXIMIZE : SC_RESTORE, 0);
    // The style (WS_MINIMIZE, WS_MAXIMIZE, which IsIconic and IsZoomed read) changes before the
    // window is moved and sized: the state is read once the window's thread has finished the
    // command.
    if (!waitShown(h, minimise, maximise)) {
      std::fprintf(stderr, "the window is not %s after 10 s\n",
                   minimise ? "minimised" : maximise ? "maximised" : "restored");
      printState(h);
      return 1;
    }
    if (!syncThread(h)) {
      std::fprintf(stderr, "the window's thread does not answer\n");
      return 1;
    }
  } else if (what == L"sync") {
    if (!syncThread(h)) {
      std::fprintf(stderr, "the window's thread does not answer\n");
      return 1;
    }
  } else if (what == L"size") {
    const long w = wcstol(argv[3], nullptr, 10), ht = wcstol(argv[4], nullptr, 10);
    if (!resizeClient(h, w, ht)) {
      std::fprintf(stderr, "the client area is not %ld x %ld after 10 s\n", w, ht);
      printState(h);
      return 1;
    }
  } else if (what != L"show") {
    std::fprintf(stderr, "usage: window_state TITLE show|minimise|maximise|restore|sync|size W H\n");
    return 2;
  }
  printState(h);
  return 0;
}
