// The accessibility layer in the window's event loop: starts the platform's adapter, hands
// the readers' requests to the UI thread, and publishes the tree after drawn frames.
#pragma once

#include <memory>

#include "gui/a11y/adapter.h"
#include "gui/widgets/main_window.h"

struct GLFWwindow;

namespace zel {

struct a11yLink {
  a11yAdapter* Adapter = nullptr;  // none: no reader can be served, nothing is built
  a11ySnapshot Last;               // the tree published last (none before the first)
};

// After the window is shown. A reader's request runs on the UI thread like a posted change,
// wakes the loop and so gets the frame that shows it.
void startA11y(a11yLink& link, GLFWwindow* win, const std::shared_ptr<mainWindow>& w);

// Whether frames should fill an a11yLayout for publishFrame.
inline bool a11yWanted(const a11yLink& link) { return link.Adapter != nullptr; }

// After a drawn frame: the tree of the window as drawn (layout in the client area's
// coordinates), published with its events when it differs from the last one.
void publishFrame(a11yLink& link, GLFWwindow* win, const mainWindow& w, a11yLayout& layout);

// Before the window is destroyed.
void stopA11y(a11yLink& link);

}  // namespace zel
