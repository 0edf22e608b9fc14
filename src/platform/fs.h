// Files and folders. Paths are UTF-8 texts; permissions are POSIX modes. On Windows a mode
// without group and other bits (0700, 0600) means an access list for the current user alone,
// not inherited from the parent folder; any other mode keeps the parent's access list.
#pragma once

#include <string>
#include <vector>

#include "base/err.h"

namespace zel {

// The user cache directory ($XDG_CACHE_HOME or ~/.cache; %LOCALAPPDATA% on Windows).
Result<std::string> userCacheDir();
// Joins path elements with the separator of the operating system.
std::string joinPath(const std::vector<std::string>& parts);
std::string dirName(const std::string& path);
std::string baseName(const std::string& path);  // last element; "/" and "\" both separate

// Creates dir with all missing parents; new folders get `mode`.
Err makeDirs(const std::string& dir, unsigned mode);
// A new directory in the system temporary directory named from pattern ("zel-iperf-*").
Result<std::string> makeTempDir(const std::string& pattern);
// Removes path and everything below it; errors are ignored.
void removeAll(const std::string& path);

Result<std::string> readFile(const std::string& path);
// Creates or truncates path with `mode` and writes data.
Err writeFile(const std::string& path, std::string_view data, unsigned mode);

// Creates path as a new file with `mode` and writes data; an existing file of that name is
// never opened or replaced (the name is taken in one step, as O_EXCL does). When the name was
// taken, *taken (if given) is set so that the caller may try another name. A write that fails
// part-way removes the file again, so no half-written file stays behind. The content, and on
// POSIX the new name in its folder, are flushed to the disk before the call returns.
Err writeNewFile(const std::string& path, std::string_view data, unsigned mode, bool* taken = nullptr);

// Moves the finished file `from` (in the same folder) to `to` in one step, replacing `to` when it
// exists. `from`'s content is flushed to the disk first, so that `to` is afterwards either what it
// was before or all of `from`, also after a crash or a power cut.
Err renameReplace(const std::string& from, const std::string& to);

bool pathExists(const std::string& path);
bool isDir(const std::string& path);
bool isRegularOrOther(const std::string& path);  // exists and is not a directory

struct DirEntry {
  std::string name;
  bool isDir = false;
};
// Entries of dir (without "." and ".."), sorted by name.
Result<std::vector<DirEntry>> listDir(const std::string& dir);

}  // namespace zel
