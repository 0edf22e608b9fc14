// Windows details of the console service, shared with the standard-input reader of os_win32.cc
// and open to tests.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace zel {

enum class StdHandleUse { keep, reconnect };

// What attaching to the parent's console does with one standard handle, given the handle
// and its GetFileType: a file, pipe or character device (NUL, or a console handle the parent
// passed on) was chosen by the parent and stays; a missing or unusable handle is connected
// to the console.
StdHandleUse stdHandleUse(HANDLE h, DWORD fileType);

// UTF-16 text read from the console as UTF-8. A high surrogate at the end of `chunk` is kept
// in *held and put in front of the next chunk, so a character typed across two reads stays
// whole.
std::string consoleChunkToUtf8(std::wstring_view chunk, wchar_t* held);

// Reads typed text from the console input handle `in`: up to n bytes of UTF-8. What does not
// fit waits for the next call. 0 at the end of input (Ctrl+Z at the start of a line) or on error.
long readConsoleUtf8(HANDLE in, char* buf, unsigned long n);

}  // namespace zel
