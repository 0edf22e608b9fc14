// Waits for a window's first drawn frame and prints the milliseconds since it was started:
// the window with the given title exists and its pixel row `row` holds at least `need`
// pixels of pure white (the form's white fields). Polls every 2 ms, for at most 20 s.
// Usage: zel_gui_wait_drawn TITLE ROW NEED   (exit 1 on timeout)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

Window findByName(Display* d, Window w, const char* title, int depth) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match) return w;
  }
  if (depth > 3) return 0;
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = findByName(d, kids[i], title, depth + 1);
  if (kids) XFree(kids);
  return found;
}

int whiteInRow(Display* d, Window w, int row) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || row >= a.height) return 0;
  XImage* img = XGetImage(d, w, 0, row, a.width, 1, AllPlanes, ZPixmap);
  if (!img) return 0;
  int white = 0;
  for (int x = 0; x < a.width; ++x)
    if ((XGetPixel(img, x, 0) & 0xFFFFFF) == 0xFFFFFF) ++white;
  XDestroyImage(img);
  return white;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s TITLE ROW NEED\n", argv[0]);
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  XSetErrorHandler(ignoreErrors);  // the window may vanish between two calls
  int row = std::atoi(argv[2]), need = std::atoi(argv[3]);
  for (int i = 0; i < 10000; ++i) {
    Window w = findByName(d, DefaultRootWindow(d), argv[1], 0);
    if (w && whiteInRow(d, w, row) >= need) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      std::printf("%lld\n", static_cast<long long>(ms.count()));
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 1;
}
