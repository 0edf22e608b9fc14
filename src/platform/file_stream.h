// Writing a file from a stream of chunks (an archive entry being decompressed, say) without
// holding it whole in memory, and telling absolute paths from relative ones.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/err.h"

namespace zel {

// Supplies the next chunk into buf (at most cap bytes): the number of bytes written, 0 at
// the end, or an error.
using ChunkReader = std::function<Result<size_t>(char* buf, size_t cap)>;

// Creates or truncates path with `mode` (also when the file existed) and fills it from
// `read` until that reports the end. An error of `read` is returned unchanged; what was
// written before it stays in the file.
Err writeFileFrom(const std::string& path, unsigned mode, const ChunkReader& read);

// True for a path that does not depend on the current directory ("/usr/bin/x"; on
// Windows "C:\x" or "\\server\share\x").
bool isAbsolutePath(const std::string& path);

}  // namespace zel
