// Installs the ZEL trust check on a libcurl easy handle: curl's own verification is off, an
// SSL_CTX callback makes OpenSSL call verifyZELConnection for every handshake (resumed ones
// included; sessions are not cached) and aborts the handshake with its text.
#pragma once

#include <curl/curl.h>

#include <string>

namespace zel {

// Also sets TLS >= 1.2. The text of a rejection is kept per handle; take it with
// tlsRejection() after a failed transfer to build the error text.
void installZELVerification(CURL* h);
// The rejection text of the last handshake on h, or empty.
std::string tlsRejection(CURL* h);

}  // namespace zel
