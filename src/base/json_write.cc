#include "base/json_write.h"

#include <cmath>

#include "base/text.h"

namespace zel {
namespace {

void quoteInto(std::string& o, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  o += '"';
  for (size_t i = 0; i < s.size();) {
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

Err writeInto(std::string& o, const Json& v) {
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
    case Json::value_t::array: {
      o += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) o += ',';
        first = false;
        if (Err e2 = writeInto(o, e)) return e2;
      }
      o += ']';
      break;
    }
    case Json::value_t::object: {
      o += '{';
      bool first = true;
      for (const auto& [k, e] : v.items()) {
        if (!first) o += ',';
        first = false;
        quoteInto(o, k);
        o += ':';
        if (Err e2 = writeInto(o, e)) return e2;
      }
      o += '}';
      break;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
      return Err::of("json: unsupported value");
  }
  return Err::none();
}

}  // namespace

Result<std::string> writeJSON(const Json& v) {
  std::string o;
  if (Err e = writeInto(o, v)) return {std::string{}, e};
  return ok(std::move(o));
}

std::string jsonQuote(std::string_view s) {
  std::string o;
  quoteInto(o, s);
  return o;
}

}  // namespace zel
