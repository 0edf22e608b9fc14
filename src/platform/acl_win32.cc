#include "platform/acl_win32.h"

#include <aclapi.h>

#include "platform/wide_win32.h"

namespace zel {
namespace {

// One ACE for `sid`; sized exactly as InitializeAcl wants it, rounded to a DWORD.
std::vector<unsigned char> ownerOnlyAcl(const std::vector<unsigned char>& sid, bool directory, DWORD* err) {
  PSID p = const_cast<unsigned char*>(sid.data());
  DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(p);
  size = (size + sizeof(DWORD) - 1) & ~static_cast<DWORD>(sizeof(DWORD) - 1);
  std::vector<unsigned char> acl(size);
  auto* a = reinterpret_cast<PACL>(acl.data());
  // A folder passes the ACE on to the files later made inside it (the unpacked programs, the
  // certificate bundle), so they are owner-only even when written with a default mode.
  DWORD inherit = directory ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
  if (!::InitializeAcl(a, size, ACL_REVISION) ||
      !::AddAccessAllowedAceEx(a, ACL_REVISION, inherit, FILE_ALL_ACCESS, p)) {
    *err = ::GetLastError();
    return {};
  }
  return acl;
}

std::string pathError(const std::string& op, const std::string& path, DWORD code) {
  return op + " " + path + ": " + winErrorText(code);
}

}  // namespace

bool isOwnerOnlyMode(unsigned mode) { return (mode & 077) == 0; }

Result<std::vector<unsigned char>> currentUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    return fail<std::vector<unsigned char>>(winErrorText(::GetLastError()));
  DWORD need = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &need);
  std::vector<unsigned char> buf(need ? need : sizeof(TOKEN_USER));
  if (!::GetTokenInformation(token, TokenUser, buf.data(), static_cast<DWORD>(buf.size()), &need)) {
    DWORD e = ::GetLastError();
    ::CloseHandle(token);
    return fail<std::vector<unsigned char>>(winErrorText(e));
  }
  ::CloseHandle(token);
  PSID sid = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
  auto* bytes = static_cast<unsigned char*>(sid);
  return ok(std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid)));
}

SECURITY_ATTRIBUTES* CreationSecurity::attrs() {
  if (acl.empty()) return nullptr;
  // Rebuilt on every call so that a copied or moved object points at its own ACL.
  ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  ::SetSecurityDescriptorDacl(&sd, TRUE, reinterpret_cast<PACL>(acl.data()), FALSE);
  // Protected: the parent's inheritable ACEs (Users, Administrators, SYSTEM) are not merged in.
  ::SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  sa = {sizeof(SECURITY_ATTRIBUTES), &sd, FALSE};
  return &sa;
}

Result<CreationSecurity> creationSecurity(unsigned mode, bool directory) {
  CreationSecurity cs;
  if (!isOwnerOnlyMode(mode)) return ok(std::move(cs));
  Result<std::vector<unsigned char>> sid = currentUserSid();
  if (!sid.ok()) return fail<CreationSecurity>(sid.err.text);
  DWORD err = 0;
  cs.acl = ownerOnlyAcl(sid.value, directory, &err);
  if (cs.acl.empty()) return fail<CreationSecurity>(winErrorText(err));
  return ok(std::move(cs));
}

Err applyModeToExisting(const std::wstring& path, unsigned mode, bool directory) {
  std::vector<unsigned char> acl;
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
  if (isOwnerOnlyMode(mode)) {
    Result<CreationSecurity> cs = creationSecurity(mode, directory);
    if (!cs.ok()) return cs.err;
    acl = std::move(cs.value.acl);
    what |= PROTECTED_DACL_SECURITY_INFORMATION;
  } else {
    // No explicit ACE, inheritance switched back on: the parent's ACEs decide alone.
    acl.resize(sizeof(ACL));
    ::InitializeAcl(reinterpret_cast<PACL>(acl.data()), sizeof(ACL), ACL_REVISION);
    what |= UNPROTECTED_DACL_SECURITY_INFORMATION;
  }
  std::wstring name = path;
  DWORD rc = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, what, nullptr, nullptr,
                                     reinterpret_cast<PACL>(acl.data()), nullptr);
  if (rc != ERROR_SUCCESS) return Err::of(winErrorText(rc));
  return Err::none();
}

Result<HANDLE> createFileForWrite(const std::string& path, unsigned mode) {
  Result<CreationSecurity> sec = creationSecurity(mode, false);
  if (!sec.ok()) return fail<HANDLE>("open " + path + ": " + sec.err.text);
  const std::wstring wpath = widen(path);
  HANDLE h = ::CreateFileW(wpath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           sec.value.attrs(), CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail<HANDLE>(pathError("open", path, ::GetLastError()));
  // The security given at creation is ignored for a file that already existed; it must end
  // up with the new mode all the same, before any of the new content is in it.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    if (Err e = applyModeToExisting(wpath, mode, false)) {
      ::CloseHandle(h);
      return fail<HANDLE>("chmod " + path + ": " + e.text);
    }
  }
  return ok(h);
}

}  // namespace zel
