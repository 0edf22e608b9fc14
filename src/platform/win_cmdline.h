// Windows command lines and program search, as pure text rules: a Windows child gets one
// command line instead of an argument vector and splits it again itself, and the search path
// has its own separators and implied extensions. Kept free of the Windows API so the rules
// are built and tested on every platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

// One argument quoted so that the Microsoft C runtime (and CommandLineToArgvW) reads it back
// unchanged: texts with blanks, tabs or quotes go in double quotes, an embedded `"` becomes
// `\"`, backslashes are doubled only where they come before a quote, and the empty text is `""`.
std::string quoteWindowsArg(std::string_view arg);

// The whole command line: the program name (quoted when it holds blanks, never escaped: the
// runtime reads the first word by other rules) followed by every argument quoted, each
// separated by one blank.
std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args);

// The executable extensions from a PATHEXT value, lower case, each starting with "."; the
// Windows default ".com .exe .bat .cmd" when the value holds none.
std::vector<std::string> windowsExecutableExtensions(std::string_view pathext);

// The files that `name` may stand for, in the order they are tried. A name holding "\", "/"
// or ":" is a path and is not searched for. Otherwise it is joined to every absolute entry of
// the search path `path` (";"-separated, entries may be quoted; empty and relative entries are
// skipped, so the current directory is never searched). Only programs that the system starts
// itself count: a name ending in ".exe" or ".com" is tried as it is first; then the name with
// each of those two extensions appended, in the order PATHEXT gives them.
std::vector<std::string> windowsProgramCandidates(std::string_view name, std::string_view path,
                                                  std::string_view pathext);

// The system's own tools that the program starts by name ("ping", "tracert", "cmd"; any letter
// case, ".exe" may be given): their file in the system folder `systemDir`. They are never
// searched for on the search path, where another toolset's ping.exe may come first and speak
// another output format. Empty for any other name, and when `systemDir` is empty.
std::string windowsSystemToolFile(std::string_view name, std::string_view systemDir);

}  // namespace zel
