// Keyboard input as the window's widgets receive it: key presses (with their repeats) and
// typed characters, free of the windowing library so the handlers can be tested headless.
#pragma once

namespace zel {

// The keys the widgets act on; every other key arrives as None (its typed character, if
// any, comes as a separate character event).
enum class keyCode {
  None,
  Tab,
  Enter,
  Space,
  Escape,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Backspace,
  Delete,
  Insert,
  F4,
  // Letters used in shortcuts, by the letter they type in the current keyboard layout.
  A,
  C,
  V,
  X,
  Y,
  Z,
};

// One key press or repeat (Char == 0), or one typed character (Key == None, Char != 0).
struct keyEvent {
  keyCode Key = keyCode::None;
  char32_t Char = 0;
  bool Shift = false;
  bool Ctrl = false;
  bool Alt = false;
};

inline keyEvent keyPress(keyCode k, bool shift = false, bool ctrl = false, bool alt = false) {
  return keyEvent{k, 0, shift, ctrl, alt};
}
inline keyEvent typed(char32_t c) { return keyEvent{keyCode::None, c, false, false, false}; }

}  // namespace zel
