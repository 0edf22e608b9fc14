// What the process settles about itself before anything else runs: where DLLs come from,
// which error dialogs the system may raise, and that the TLS library reads no configuration.
#pragma once

namespace zel {

// The first call of main. Windows: DLLs named without a path come from System32 only (never
// from the program's folder or the current one), the system raises no critical-error or
// fault dialog for this process or any child it starts, and OpenSSL reads no configuration
// file. POSIX: standard descriptors the program was started without are opened on /dev/null,
// so that no file or pipe opened later takes their numbers.
void secureProcessStart();

// The TLS part of that on its own, for the places that use OpenSSL first; cheap and
// idempotent. Windows: OpenSSL never reads an openssl.cnf. POSIX: nothing.
void keepTlsLibraryUnconfigured();

// Windows: the error mode that secureProcessStart gives the process and, by inheritance,
// every child (SEM_ flags). POSIX: 0.
unsigned childErrorMode();

}  // namespace zel
