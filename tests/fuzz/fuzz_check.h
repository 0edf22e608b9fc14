// What every fuzz target shares: a property check that ends the run with the input kept, and the
// properties several readers promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_write.h"

namespace zel::fuzz {

// Ends the process (libFuzzer then keeps the input as a crash) when ok is false; what names the
// property that failed.
void check(bool ok, const char* what);

// The input as text.
inline std::string_view asText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Whether the value can be written as JSON, as valid UTF-8, and the writing reads back to a
// value that writes the same bytes again (after the writer's repair of bytes that are not UTF-8).
void checkEncodes(const Json& v, const char* what);

// A log line: one line of valid UTF-8.
void checkLine(std::string_view line, const char* what);

}  // namespace zel::fuzz
