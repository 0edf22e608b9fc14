#include "platform/policy_block_win32.h"

#include <cstdio>

namespace zel {
namespace {

std::string hexStatus(unsigned long status) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lx", status);
  return buf;
}

}  // namespace

// The Win32 errors CreateProcess returns when it refuses the image itself:
// 1260 ERROR_ACCESS_DISABLED_BY_POLICY ("This program is blocked by group policy": AppLocker or
// a software restriction policy), 4551 ERROR_SYSTEM_INTEGRITY_POLICY_VIOLATION ("An Application
// Control policy has blocked this file": App Control / WDAC, Smart App Control),
// 225 ERROR_VIRUS_INFECTED (a virus scanner's verdict) and 577 ERROR_INVALID_IMAGE_HASH ("Windows
// cannot verify the digital signature for this file"). The number stays in the text: it is
// what an administrator looks up in the policy's event log.
std::string startBlockText(unsigned long error, const std::string& file) {
  const std::string code = " (Fehler " + std::to_string(error) + "): ";
  switch (error) {
    case kErrorAccessDisabledByPolicy:
      return "Programmstart von einer Richtlinie blockiert (AppLocker oder Softwareeinschränkung, Fehler 1260): " +
             file;
    case kErrorSystemIntegrityPolicyViolation:
      return "Programmstart von der Anwendungssteuerung blockiert (App Control oder Smart App Control, Fehler 4551): " +
             file;
    case kErrorVirusInfected:
      return "Programmstart vom Virenscanner blockiert" + code + file;
    case kErrorInvalidImageHash:
      return "Programmstart abgelehnt, die digitale Signatur ist ungültig" + code + file;
    default:
      return "";
  }
}

// When the image itself passes but the loader refuses it or one of its DLLs while it maps them,
// the child already exists and ends with an NTSTATUS: 0xC0000428 STATUS_INVALID_IMAGE_HASH
// (code integrity found no valid signature), 0xC0E90002 STATUS_SYSTEM_INTEGRITY_POLICY_VIOLATION
// (an App Control policy refused it) and 0xC0000361–0xC0000364 STATUS_ACCESS_DISABLED_BY_POLICY_*
// (a software restriction or AppLocker DLL rule: default level, path, publisher, other rule).
// Which DLL it was, only the event log says; the text names the program that needed it.
std::string exitBlockText(unsigned long status, const std::string& file) {
  const std::string code = ", Status " + hexStatus(status) + "): ";
  switch (status) {
    case kStatusInvalidImageHash:
      return "Programm oder eine seiner DLLs von der Codeintegrität abgelehnt (Signatur ungültig oder fehlend" + code +
             file;
    case kStatusSystemIntegrityPolicyViolation:
      return "Programm oder eine seiner DLLs von der Anwendungssteuerung blockiert (App Control" + code + file;
    case kStatusAccessDisabledByPolicyDefault:
    case kStatusAccessDisabledByPolicyPath:
    case kStatusAccessDisabledByPolicyPublisher:
    case kStatusAccessDisabledByPolicyOther:
      return "DLL des Programms von einer Richtlinie blockiert (AppLocker oder Softwareeinschränkung" + code + file;
    default:
      return "";
  }
}

}  // namespace zel
