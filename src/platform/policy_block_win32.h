// Starts that Windows refuses because of policy or a virus scanner, told plainly.
//
// On managed PCs AppLocker, software restriction policies, App Control (WDAC) and virus
// scanners refuse programs and DLLs. Windows then reports a bare error number or an English
// system text; these functions give a short German text instead that names the file, so that a
// user can pass it on to the administrator. Every other error keeps its usual text.
#pragma once

#include <string>

namespace zel {

// The numbers, in one place: Debian's mingw-w64 headers lack several of them.
// Win32 errors of CreateProcess (winerror.h):
inline constexpr unsigned long kErrorVirusInfected = 225;                    // ERROR_VIRUS_INFECTED
inline constexpr unsigned long kErrorInvalidImageHash = 577;                 // ERROR_INVALID_IMAGE_HASH
inline constexpr unsigned long kErrorAccessDisabledByPolicy = 1260;          // ERROR_ACCESS_DISABLED_BY_POLICY
inline constexpr unsigned long kErrorSystemIntegrityPolicyViolation = 4551;  // ERROR_SYSTEM_INTEGRITY_POLICY_VIOLATION
// NTSTATUS codes with which the loader ends a child it has already created (ntstatus.h):
inline constexpr unsigned long kStatusAccessDisabledByPolicyDefault = 0xC0000361;    // ..._DEFAULT
inline constexpr unsigned long kStatusAccessDisabledByPolicyPath = 0xC0000362;       // ..._PATH
inline constexpr unsigned long kStatusAccessDisabledByPolicyPublisher = 0xC0000363;  // ..._PUBLISHER
inline constexpr unsigned long kStatusAccessDisabledByPolicyOther = 0xC0000364;      // ..._OTHER
inline constexpr unsigned long kStatusInvalidImageHash = 0xC0000428;                 // STATUS_INVALID_IMAGE_HASH
inline constexpr unsigned long kStatusSystemIntegrityPolicyViolation = 0xC0E90002;   // STATUS_SYSTEM_INTEGRITY_POLICY_VIOLATION

// The German text for a CreateProcess error that means a block of `file`, or the empty text
// when `error` is not such a block.
std::string startBlockText(unsigned long error, const std::string& file);

// The German text for a child that the loader ended with `status` because `file` or one of its
// DLLs was blocked, or the empty text when `status` is not such a block.
std::string exitBlockText(unsigned long status, const std::string& file);

// Test seam: while set, runProcess does not call CreateProcess for a program that was found;
// it takes the error that `fault` returns for the program's full path instead (0: starts as
// usual). Not for production code.
using ProcessStartFault = unsigned long (*)(const std::string& path);
void setProcessStartFault(ProcessStartFault fault);

}  // namespace zel
