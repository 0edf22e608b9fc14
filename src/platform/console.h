// The console of console mode: where prompts and the log are shown and answers typed.
#pragma once

#include <string_view>

namespace zel {

// Makes the standard streams usable for console mode. Call once, first thing in console mode,
// before anything is read or written. A windowed Windows executable starts without a console:
// it attaches to the console of the program that started it (or opens its own when there is
// none), connects to it each standard stream the parent did not redirect, switches it to
// UTF-8 and puts the streams in binary mode so a line ends in "\n" alone. Nothing to do on
// other systems.
void attachConsole();

// Writes text to standard output at once. On a Windows console the text is handed over as
// UTF-16, so every character shows whatever the console's code page; elsewhere (a file, a
// pipe, other systems) the UTF-8 bytes go out unchanged.
void writeStdout(std::string_view text);

}  // namespace zel
