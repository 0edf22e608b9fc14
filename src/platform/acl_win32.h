// Owner-only files and folders on Windows. A POSIX mode whose group and other bits are all
// zero (0700, 0600) stands for "the current user only": the object gets a protected DACL
// holding one ACE that grants the user full access, so nothing is inherited from the parent
// folder. Any other mode leaves the object to the parent's inheritable ACEs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/err.h"

namespace zel {

// True when `mode` grants nothing to group and others.
bool isOwnerOnlyMode(unsigned mode);

// The SID of the user the process runs as (from its token), as raw bytes.
Result<std::vector<unsigned char>> currentUserSid();

// Security for a new file or folder, given at creation so there is no moment in which
// others may open it.
struct CreationSecurity {
  std::vector<unsigned char> acl;  // empty: default inheritance
  SECURITY_DESCRIPTOR sd{};
  SECURITY_ATTRIBUTES sa{};
  // The attributes for CreateFileW / CreateDirectoryW, or nullptr for default inheritance.
  // They point into this object: call it on the object that lives through the create call.
  SECURITY_ATTRIBUTES* attrs();
};

// The security for `mode`; a folder's ACE is inherited by what is later made inside it.
Result<CreationSecurity> creationSecurity(unsigned mode, bool directory);

// Gives an existing object the ACL for `mode`: owner-only as above, otherwise the explicit
// ACEs are dropped and the parent's inheritable ones apply again.
Err applyModeToExisting(const std::wstring& path, unsigned mode, bool directory);

// Creates or truncates a file for writing with the ACL for `mode` (also when the file
// existed). Errors read like the POSIX ones: "open PATH: ...".
Result<HANDLE> createFileForWrite(const std::string& path, unsigned mode);

}  // namespace zel
