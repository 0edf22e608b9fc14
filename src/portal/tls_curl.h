// Installs the ZEL trust check on a libcurl easy handle: curl's own verification is off, an
// SSL_CTX callback makes OpenSSL call verifyZELConnection for every handshake (resumed ones
// included; sessions are not cached) and aborts the handshake with its text.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <string>

#include "base/err.h"
#include "portal/tls_trust.h"

namespace zel {

// Also sets TLS >= 1.2. The text of a rejection is kept per handle; take it with
// tlsRejection() or transferErrorText() after a failed transfer. Callers set
// CURLOPT_FORBID_REUSE themselves.
void installZELVerification(CURL* h);

// The same with another check in place of verifyZELConnection (tests, own pools). The check
// runs on the thread that performs the transfer.
using ConnectionCheck = std::function<Err(const ConnectionState&)>;
void installZELVerificationWith(CURL* h, ConnectionCheck check);

// The rejection text of the last handshake on h, or empty.
std::string tlsRejection(CURL* h);

// The error text of a failed transfer: curl's text (errbuf when it holds one, else
// curl_easy_strerror(rc)), followed by ": " and the check's text when the check rejected the
// last handshake on h, e.g. "SSL certificate problem: application verification failure:
// TLS: ServerName fehlt". Takes the kept rejection, so a later handle at the same address
// does not inherit it.
std::string transferErrorText(CURL* h, CURLcode rc, const char* errbuf);

}  // namespace zel
