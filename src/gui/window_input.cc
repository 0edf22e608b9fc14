/*
 * Gathers what GLFW reports into one shared windowInput, which the event loop takes and clears.
 * GLFW keeps one callback per event and window, so queueKeys has to run after
 * installWakeCallbacks: it replaces the plain key and character callbacks with ones that also fill
 * Keys, and in the other order typing would be lost. Repaints and window moves go further and draw
 * at once through DrawNow.
 */
#include "gui/window_input.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

namespace zel {
namespace {

void markInput(GLFWwindow*) { input().Seen = true; }

// A repaint that arrives while a frame is being drawn only sets Seen, so frames never nest. The
// test of DrawNow matters too: calling an empty std::function throws.
void drawNow(GLFWwindow* w) {
  markInput(w);
  windowInput& in = input();
  if (in.DrawNow && !in.InFrame) in.DrawNow();
}

// The key as the widgets know it. Letters go by what they type in the keyboard layout (so
// Ctrl+Z is the key labelled Z on a German keyboard too); the number block without Num Lock
// moves like the keys printed on it.
keyCode keyOf(int key, int scancode, int mods) {
  switch (key) {
    case GLFW_KEY_TAB: return keyCode::Tab;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return keyCode::Enter;
    case GLFW_KEY_SPACE: return keyCode::Space;
    case GLFW_KEY_ESCAPE: return keyCode::Escape;
    case GLFW_KEY_UP: return keyCode::Up;
    case GLFW_KEY_DOWN: return keyCode::Down;
    case GLFW_KEY_LEFT: return keyCode::Left;
    case GLFW_KEY_RIGHT: return keyCode::Right;
    case GLFW_KEY_HOME: return keyCode::Home;
    case GLFW_KEY_END: return keyCode::End;
    case GLFW_KEY_PAGE_UP: return keyCode::PageUp;
    case GLFW_KEY_PAGE_DOWN: return keyCode::PageDown;
    case GLFW_KEY_BACKSPACE: return keyCode::Backspace;
    case GLFW_KEY_DELETE: return keyCode::Delete;
    case GLFW_KEY_INSERT: return keyCode::Insert;
    case GLFW_KEY_F4: return keyCode::F4;
    default: break;
  }
  // GLFW numbers KP_0 to KP_9 and KP_DECIMAL consecutively, and the table follows that order: KP_7
  // is entry 7, Home. With Num Lock on the digits fall through to None here and arrive as typed
  // characters instead.
  if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_DECIMAL && !(mods & GLFW_MOD_NUM_LOCK)) {
    static const keyCode pad[] = {keyCode::Insert,   keyCode::End,   keyCode::Down,
                                  keyCode::PageDown, keyCode::Left,  keyCode::None,
                                  keyCode::Right,    keyCode::Home,  keyCode::Up,
                                  keyCode::PageUp,   keyCode::Delete};
    return pad[key - GLFW_KEY_KP_0];
  }
  int letter = 0;
  // Only one-byte names count. The key at the US Y position is named "z" on a German layout and
  // gives Z; a Cyrillic letter takes two bytes in UTF-8, so the key's US position decides and
  // Ctrl+C still works there.
  if (const char* name = glfwGetKeyName(key, scancode); name && name[0] && !name[1])
    letter = name[0] >= 'A' && name[0] <= 'Z' ? name[0] - 'A' + 'a' : name[0];
  else if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)
    letter = 'a' + (key - GLFW_KEY_A);
  switch (letter) {
    case 'a': return keyCode::A;
    case 'c': return keyCode::C;
    case 'v': return keyCode::V;
    case 'x': return keyCode::X;
    case 'y': return keyCode::Y;
    case 'z': return keyCode::Z;
    default: return keyCode::None;
  }
}

}  // namespace

// GLFW takes plain function pointers, so the callbacks cannot capture any state and reach it
// through this one instance.
windowInput& input() {
  static windowInput in;
  return in;
}

void installWakeCallbacks(GLFWwindow* win) {
  glfwSetCursorPosCallback(win, [](GLFWwindow* w, double, double) { markInput(w); });
  glfwSetMouseButtonCallback(win, [](GLFWwindow* w, int, int, int) { markInput(w); });
  glfwSetScrollCallback(win, [](GLFWwindow* w, double, double) { markInput(w); });
  glfwSetKeyCallback(win, [](GLFWwindow* w, int, int, int, int) { markInput(w); });
  glfwSetCharCallback(win, [](GLFWwindow* w, unsigned) { markInput(w); });
  glfwSetWindowFocusCallback(win, [](GLFWwindow* w, int) { markInput(w); });
  glfwSetCursorEnterCallback(win, [](GLFWwindow* w, int) { markInput(w); });
  glfwSetWindowRefreshCallback(win, drawNow);
  glfwSetWindowSizeCallback(win, [](GLFWwindow* w, int, int) { markInput(w); });
  // A moved window draws a frame too, so the places it reports to assistive technology follow.
  glfwSetWindowPosCallback(win, [](GLFWwindow* w, int, int) { drawNow(w); });
  glfwSetWindowIconifyCallback(win, [](GLFWwindow* w, int iconified) {
    // Set only on leaving the minimised state; entering it just wakes the loop.
    if (!iconified) input().Restored = true;
    markInput(w);
  });
  glfwSetWindowMaximizeCallback(win, [](GLFWwindow* w, int maximized) {
    if (!maximized) input().Restored = true;
    markInput(w);
  });
  glfwSetWindowContentScaleCallback(win, [](GLFWwindow* w, float x, float) {
    input().NewScale = x;
    markInput(w);
  });
}

void queueKeys(GLFWwindow* win) {
  // Without this mode GLFW leaves the Num Lock bit out of mods, and keyOf would take each digit of
  // the number block for a movement.
  glfwSetInputMode(win, GLFW_LOCK_KEY_MODS, GLFW_TRUE);
  glfwSetKeyCallback(win, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    markInput(w);
    // Repeats pass as presses, so a held arrow key keeps moving.
    if (action == GLFW_RELEASE) return;
    keyCode k = keyOf(key, scancode, mods);
    if (k == keyCode::None) return;
    input().Keys.push_back(
        keyPress(k, mods & GLFW_MOD_SHIFT, mods & GLFW_MOD_CONTROL, mods & GLFW_MOD_ALT));
  });
  glfwSetCharCallback(win, [](GLFWwindow* w, unsigned c) {
    markInput(w);
    input().Keys.push_back(typed(static_cast<char32_t>(c)));
  });
}

void passModifiers(GLFWwindow* win) {
  ImGuiIO& io = ImGui::GetIO();
  // ImGui gets no key events after queueKeys, so the state is polled, and either side's key
  // counts.
  io.KeyShift = glfwGetKey(win, GLFW_KEY_LEFT_SHIFT) == GLFW_PRESS ||
                glfwGetKey(win, GLFW_KEY_RIGHT_SHIFT) == GLFW_PRESS;
  io.KeyCtrl = glfwGetKey(win, GLFW_KEY_LEFT_CONTROL) == GLFW_PRESS ||
               glfwGetKey(win, GLFW_KEY_RIGHT_CONTROL) == GLFW_PRESS;
  io.KeyAlt = glfwGetKey(win, GLFW_KEY_LEFT_ALT) == GLFW_PRESS ||
              glfwGetKey(win, GLFW_KEY_RIGHT_ALT) == GLFW_PRESS;
}

}  // namespace zel
