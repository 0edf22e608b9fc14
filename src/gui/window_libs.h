// The window's own libraries: GLFW, OpenGL, ATK and its bridge, GLib and stb. A console run
// never draws, so on Linux the program is not linked against them and does not pay for
// loading them (and the libraries they pull in, 32 in all) at each start; they are loaded
// when the window opens. On Windows they are linked in, and there is nothing to load.
#pragma once

#include <string>

namespace zel {

// Loads the window's libraries, once per process; every later call gives the first one's
// answer. The accessibility libraries (ATK, its bridge, GLib) come along only when the session
// offers an accessibility bus (as the accessibility adapter sees it: a session bus or the
// bus's own address, and no NO_AT_BRIDGE=1). Empty when all of them and every function the
// program calls in them are there, else why not (the system loader's text, naming the
// library). A call into a library not loaded yet loads it and the others of its kind (drawing,
// or accessibility) the same way, and ends the process if it cannot.
std::string loadWindowLibs();

}  // namespace zel
