// Strict JSON reading into records: member names match exactly, failing that without regard
// to letter case; a null member leaves the field at its default; a member of the wrong JSON
// type (a string for a number, a fraction or exponent form for an integer, a number for a
// boolean) is an error; integers are signed 64-bit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/err.h"
#include "base/json_write.h"

namespace zel {

// Parses text as exactly one JSON value; the error text is the reader's own message.
Result<Json> parseJSON(std::string_view text);

// The member of obj named name (exact match first, then case-insensitive), or nullptr.
const Json* member(const Json& obj, std::string_view name);

// Each reader leaves *out unchanged when the member is absent or null.
Err readString(const Json& obj, std::string_view name, std::string* out);
Err readBool(const Json& obj, std::string_view name, bool* out);
Err readInt(const Json& obj, std::string_view name, int64_t* out);
Err readIntList(const Json& obj, std::string_view name, std::vector<int64_t>* out);

}  // namespace zel
