// The run report's JSON writing rules: compact; members in the order the value holds them
// (callers insert map members in byte order and record members in declaration order);
// integers in plain decimal; floats in ECMAScript's shortest form; strings escaped as JSON
// requires plus "<", ">", "&", U+2028 and U+2029; invalid UTF-8 bytes as \ufffd.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/err.h"

namespace zel {

using Json = nlohmann::ordered_json;

// Fails (with a message) only for a floating-point value that JSON cannot represent. Any
// depth of nesting is written without deep recursion.
Result<std::string> writeJSON(const Json& v);

// A JSON string literal of s by the rules above (quotes included).
std::string jsonQuote(std::string_view s);

}  // namespace zel
