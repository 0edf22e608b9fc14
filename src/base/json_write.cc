/*
 * Turns a Json value into compact text. writeJSON keeps a vector of OpenContainer entries as its
 * stack, hands each value that is not a container to writeScalar, and sends member names and
 * string values alike through quoteInto, which jsonQuote also offers alone. The pieces are
 * appended to one string, and the first error discards it, so a caller never receives half a
 * document.
 */
#include "base/json_write.h"

#include <cmath>
#include <vector>

#include "base/text.h"

namespace zel {
namespace {

void quoteInto(std::string& o, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  o += '"';
  for (size_t i = 0; i < s.size();) {
    // Where char is signed, bytes from 0x80 up would be negative without the cast, pass the test
    // below and skip the UTF-8 check.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        case '<': o += "\\u003c"; break;
        case '>': o += "\\u003e"; break;
        case '&': o += "\\u0026"; break;
        default:
          if (c < 0x20) {
            o += "\\u00";
            o += hex[c >> 4];
            o += hex[c & 0xF];
          } else {
            o += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    char32_t cp;
    size_t n = decodeUTF8(s, i, &cp);
    if (n == 0) {
      o += "\\ufffd";
      // Steps one byte, not a whole sequence, so a cut-off E2 82 yields two replacements and
      // decoding resumes at the next byte.
      ++i;
      continue;
    }
    std::string_view seq = s.substr(i, n);
    if (seq == "\xE2\x80\xA8") o += "\\u2028";
    else if (seq == "\xE2\x80\xA9") o += "\\u2029";
    else o += seq;
    i += n;
  }
  o += '"';
}

Err writeScalar(std::string& o, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: o += "null"; break;
    case Json::value_t::boolean: o += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: o += std::to_string(v.get<int64_t>()); break;
    case Json::value_t::number_unsigned: o += std::to_string(v.get<uint64_t>()); break;
    case Json::value_t::number_float: {
      double d = v.get<double>();
      if (!std::isfinite(d)) return Err::of("json: unsupported value: " + jsNumber(d));
      o += jsNumber(d);
      break;
    }
    case Json::value_t::string: quoteInto(o, v.get_ref<const std::string&>()); break;
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary:
    case Json::value_t::discarded:
      return Err::of("json: unsupported value");
  }
  return Err::none();
}

// One array or object being written: the next member and the end.
struct OpenContainer {
  Json::const_iterator next, end;
  bool object;
  bool first;
};

}  // namespace

// Walks the value with a stack of its own instead of calling itself per level, so that the
// depth of a value never reaches the thread's stack.
Result<std::string> writeJSON(const Json& v) {
  std::string o;
  std::vector<OpenContainer> open;
  const Json* cur = &v;
  for (;;) {
    if (cur) {
      if (cur->is_array() || cur->is_object()) {
        o += cur->is_object() ? '{' : '[';
        open.push_back({cur->cbegin(), cur->cend(), cur->is_object(), true});
      } else if (Err e = writeScalar(o, *cur)) {
        return {std::string{}, e};
      }
      cur = nullptr;
    }
    if (open.empty()) break;
    OpenContainer& c = open.back();
    // An empty container gets here at once and closes as {} or []. After the pop cur is still
    // null, so the loop goes on with the parent's next member.
    if (c.next == c.end) {
      o += c.object ? '}' : ']';
      open.pop_back();
      continue;
    }
    if (!c.first) o += ',';
    c.first = false;
    if (c.object) {
      quoteInto(o, c.next.key());
      o += ':';
    }
    // Points at the element inside v, not at the iterator, so advancing next leaves it valid. The
    // reference c must not outlive this round: the next push_back may move the stack.
    cur = &c.next.value();
    ++c.next;
  }
  return ok(std::move(o));
}

std::string jsonQuote(std::string_view s) {
  std::string o;
  quoteInto(o, s);
  return o;
}

}  // namespace zel
