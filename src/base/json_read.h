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

// Deepest nesting of arrays and objects that parseJSON accepts. Copying and comparing a
// value recurse once per level, so a limit keeps every later use of an outside value within
// a small stack (a Windows thread has 1 MB); real answers and reports nest a few levels.
inline constexpr int kJSONMaxDepth = 512;

// How an integer written "-0" is held: as the integer 0 (records read it so), or as the
// double -0.0 for a value that is only ever shown through its double value, so that the sign
// survives.
enum class NegativeZero { integer, signedDouble };

// Parses the whole text as exactly one JSON value; the error text is the reader's own message.
// Anything after the value but white space is an error, a NUL byte included. A byte that is not
// part of valid UTF-8 reads as U+FFFD (one per byte, as the writer escapes it), so only the
// JSON syntax decides. Nesting deeper than kJSONMaxDepth is an error.
Result<Json> parseJSON(std::string_view text, NegativeZero negativeZero = NegativeZero::integer);

// The member of obj named name (exact match first, then case-insensitive), or nullptr.
const Json* member(const Json& obj, std::string_view name);

// Each reader leaves *out unchanged when the member is absent or null.
Err readString(const Json& obj, std::string_view name, std::string* out);
Err readBool(const Json& obj, std::string_view name, bool* out);
Err readInt(const Json& obj, std::string_view name, int64_t* out);
Err readIntList(const Json& obj, std::string_view name, std::vector<int64_t>* out);

}  // namespace zel
