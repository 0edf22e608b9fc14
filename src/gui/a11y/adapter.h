// The seam between the window's accessibility tree (a11y/tree.h) and the platform's
// accessibility API: AT-SPI2 through ATK on Linux (a11y/atk/), UI Automation and MSAA on
// Windows (a11y/win/: adapter_win32.cc with uia_win32.cc and msaa_win32.cc). The build picks
// the files. Readers call in on threads of their own: an adapter answers them from the last
// published snapshot, never from the window's records, and hands what they ask for to `post`.
#pragma once

#include <functional>
#include <vector>

#include "gui/a11y/tree.h"

struct GLFWwindow;

namespace zel {

struct a11yAdapter;

// Queues a reader's request to the UI thread and wakes its event loop; callable from any thread.
using a11yPost = std::function<void(a11yRequest)>;

// Starts serving the window to assistive technology. Nothing when the platform has no way to
// (no accessibility bus on Linux): the window then works as it would without.
a11yAdapter* startA11yAdapter(GLFWwindow* win, a11yPost post);

// UI thread, after a frame whose tree differs from the last one published: the new snapshot
// and the events that lead to it. Never blocks on a reader.
void publishA11y(a11yAdapter* a, a11ySnapshot tree, const std::vector<a11yEvent>& events);

// Stops serving and frees the adapter (UI thread, before the window goes). Null does nothing.
void stopA11yAdapter(a11yAdapter* a);

}  // namespace zel
