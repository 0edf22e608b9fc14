// The two HTTPS exchanges with the measurement portal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/err.h"
#include "base/json_write.h"

namespace zel {

struct PortalAnswer {
  int status = 0;
  std::string body;  // decoded (gzip), at most 65536 bytes
};

// Common mechanics of both exchanges; err is the client's error text or "HTTP %d: %s".
// `url` is a seam for tests; the callers below use the site's URLs.
Result<PortalAnswer> portalExchange(const std::string& url, const std::string* postBody, long limitSeconds);

// The target list URL derived from the run URL ("/runs" replaced by "/targets").
std::string targetListURL(const std::string& runURL);

// Whole-exchange limit of the POST.
inline constexpr long kPostLimitSeconds = 25;

// The run identifier (absent when the answer has none) or the error. Once the report is
// encoded, *sent (when given) holds the bytes that go out, so that a caller can keep them when
// the exchange fails; it stays empty when the report cannot be encoded (nothing is sent).
Result<std::optional<Json>> postPortal(const Json& report, std::string* sent = nullptr);
// The same to another URL and with another time limit (tests).
Result<std::optional<Json>> postPortalTo(const std::string& url, const Json& report, std::string* sent = nullptr,
                                         long limitSeconds = kPostLimitSeconds);
// The run identifier from the body of the POST answer: its "id" member, absent when there is
// none or it is null; an unreadable answer fails with "Portal-Antwort: " and the reader's text.
Result<std::optional<Json>> decodeRunAnswer(std::string_view body);
// "%v" text of a run identifier: string, number (goNumber), true/false, "<nil>".
std::string renderRunID(const std::optional<Json>& id);

}  // namespace zel
