// The window's input callbacks: they note that something happened (so the event loop draws
// fresh frames) and queue key presses and typed characters for the widgets.
#pragma once

#include <functional>
#include <vector>

#include "gui/widgets/keys.h"

struct GLFWwindow;

namespace zel {

// What the callbacks gathered since the loop last took it (UI thread only).
struct windowInput {
  bool Seen = false;  // something happened that needs fresh frames
  // Keys and typed characters in arrival order, handled at the start of the next frame.
  // ImGui 1.86 only sees which keys are down at a frame, so a press and release between two
  // frames (a fast typist, an automated test) would be lost; the queue keeps every one.
  std::vector<keyEvent> Keys;
  float NewScale = 0.0f;  // the content scale reported last (0: none new)
  bool Restored = false;  // the window came back from being minimised or maximised
  // Draws one frame at once, from inside the event wait: while the user drags the window's
  // edge or title bar, Windows runs its own message loop until the drag ends, and the
  // program's loop does not get to draw. Without a frame per repaint the content would be
  // stretched (DXGI stretches the old buffers to the new size) and the run's progress would
  // stand still. Empty outside the event loop; InFrame keeps it from drawing inside a frame.
  std::function<void()> DrawNow;
  bool InFrame = false;
};
windowInput& input();

// Installs the callbacks that wake the loop; before the ImGui backend, which chains to them.
void installWakeCallbacks(GLFWwindow* win);
// Takes the keyboard from the ImGui backend: keys go to the input queue, ImGui gets none.
void queueKeys(GLFWwindow* win);
// The modifiers as they are now, for ImGui's mouse handling (Shift+click).
void passModifiers(GLFWwindow* win);

}  // namespace zel
