// Errors as values: every operation that can fail returns an Err (or a Result) whose text is
// the message a user or a caller sees. Nothing is thrown across subsystems.
#pragma once

#include <string>
#include <utility>

namespace zel {

struct Err {
  bool failed = false;
  std::string text;

  static Err none() { return {}; }
  static Err of(std::string t) { return {true, std::move(t)}; }
  explicit operator bool() const { return failed; }
};

template <class T>
struct Result {
  T value{};
  Err err;

  bool ok() const { return !err.failed; }
};

template <class T>
Result<T> ok(T v) {
  return {std::move(v), Err::none()};
}

template <class T>
Result<T> fail(std::string text) {
  return {T{}, Err::of(std::move(text))};
}

}  // namespace zel
