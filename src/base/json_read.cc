#include "base/json_read.h"

#include <cmath>
#include <unordered_map>

#include "base/text.h"

namespace zel {
namespace {

// s with every byte that is not part of valid UTF-8 replaced by U+FFFD; *buf holds the copy
// when one is needed.
std::string_view withValidUTF8(std::string_view s, std::string* buf) {
  if (isValidUTF8(s)) return s;
  *buf = replaceInvalidUTF8(s);
  return *buf;
}

bool isNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Ordinals (counted from 0 over all number tokens in text order) of the tokens written "-0".
// The parser turns "-0" into the integer 0 and reports numbers in this same order.
std::vector<size_t> negativeZeroTokens(std::string_view s) {
  std::vector<size_t> found;
  size_t ordinal = 0;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '"') {
      for (++i; i < s.size() && s[i] != '"'; ++i)
        if (s[i] == '\\') ++i;
      ++i;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t start = i;
      while (i < s.size() && isNumberChar(s[i])) ++i;
      if (s.substr(start, i - start) == "-0") found.push_back(ordinal);
      ++ordinal;
    } else {
      ++i;
    }
  }
  return found;
}

// Builds the value from the parser's events and adds what the plain parse lacks: a nesting
// limit, negative zero kept as a double on request, and the error message held as a value
// instead of thrown. Members are found by an index once an object has more than a few, so an
// object of n members is read in time linear in n (the library's own builder looks each new
// name up member by member: quadratic). A repeated name keeps its first place and takes the
// last value, as the library's builder does.
class DomReader {
 public:
  DomReader(Json& root, std::vector<size_t> negativeZeros) : root_(root), negZeros_(std::move(negativeZeros)) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) {
    if (nextNumberIsNegativeZero()) return put(Json(-0.0));
    return put(Json(v));
  }
  bool number_unsigned(Json::number_unsigned_t v) {
    nextNumberIsNegativeZero();
    return put(Json(v));
  }
  bool number_float(Json::number_float_t v, const Json::string_t& /*text*/) {
    nextNumberIsNegativeZero();
    return put(Json(v));
  }
  bool string(Json::string_t& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t /*n*/) { return enter() && open(Json::object()); }
  bool key(Json::string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*n*/) { return enter() && open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string& /*token*/, const Json::exception& e) {
    message_ = e.what();
    position_ = position;
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  // The library's message without its "[json.exception.parse_error.101] " tag.
  std::string message() const {
    std::string msg = message_;
    if (startsWith(msg, "[json.exception.")) {
      size_t p = msg.find("] ");
      if (p != std::string::npos) msg = msg.substr(p + 2);
    }
    return msg;
  }
  // Count of characters read when the error was found (the offending one included).
  size_t position() const { return position_; }

 private:
  // Up to this many members a name is looked up by comparing it with each; beyond, by index.
  static constexpr size_t kScanMembers = 16;

  struct Open {
    Json* value;                                       // an array or object being filled
    std::unordered_map<std::string, size_t> members;   // name → place, once indexed
  };

  // Where a member of obj named name stands, or obj's size when there is none.
  size_t findMember(Open& o, const Json::object_t& obj, const std::string& name) {
    if (obj.size() <= kScanMembers && o.members.empty()) {
      for (size_t i = 0; i < obj.size(); ++i)
        if ((obj.begin() + static_cast<std::ptrdiff_t>(i))->first == name) return i;
      return obj.size();
    }
    if (o.members.empty())
      for (size_t i = 0; i < obj.size(); ++i) o.members.emplace((obj.begin() + static_cast<std::ptrdiff_t>(i))->first, i);
    auto it = o.members.find(name);
    return it == o.members.end() ? obj.size() : it->second;
  }

  // Places v in the open array or object (under the last name read), or as the root; returns
  // where it now is.
  Json* place(Json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Open& o = open_.back();
    if (o.value->is_array()) {
      Json::array_t& a = o.value->get_ref<Json::array_t&>();
      a.push_back(std::move(v));
      return &a.back();
    }
    Json::object_t& obj = o.value->get_ref<Json::object_t&>();
    size_t at = findMember(o, obj, key_);
    if (at < obj.size()) {
      Json& slot = (obj.begin() + static_cast<std::ptrdiff_t>(at))->second;
      slot = std::move(v);
      return &slot;
    }
    if (!o.members.empty()) o.members.emplace(key_, obj.size());
    obj.emplace_back(std::move(key_), std::move(v));
    return &obj.back().second;
  }
  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(Json&& v) {
    // The new value's place stays put while it is open: its container gets nothing else
    // until it is closed.
    open_.push_back(Open{place(std::move(v)), {}});
    return true;
  }
  bool close() {
    --depth_;
    open_.pop_back();
    return true;
  }
  bool enter() {
    if (++depth_ > kJSONMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    return true;
  }
  bool nextNumberIsNegativeZero() {
    bool hit = nextNegZero_ < negZeros_.size() && negZeros_[nextNegZero_] == numbers_;
    if (hit) ++nextNegZero_;
    ++numbers_;
    return hit;
  }

  Json& root_;
  std::vector<Open> open_;
  std::string key_;
  std::vector<size_t> negZeros_;
  size_t nextNegZero_ = 0;
  size_t numbers_ = 0;
  int depth_ = 0;
  bool tooDeep_ = false;
  std::string message_;
  size_t position_ = 0;
};

// "line L, column C" of the byte at offset p, counted as the parser counts in its messages.
std::string lineColumn(std::string_view s, size_t p) {
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < p; ++i)
    if (s[i] == '\n') ++line, lineStart = i + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(p - lineStart + 1);
}

bool isInt64(const Json& v) {
  return v.type() == Json::value_t::number_integer ||
         (v.type() == Json::value_t::number_unsigned && v.get<uint64_t>() <= INT64_MAX);
}

// What v is, as the error text names it. For an integer field a number is told apart further:
// a whole number beyond the signed 64-bit range is "out of range", anything else that is not an
// integer (a fraction or exponent form) is "not an integer".
std::string typeName(const Json& v, bool integerField) {
  if (!v.is_number() || !integerField) return v.type_name();
  if (v.is_number_unsigned()) return "number (out of range)";
  double d = v.get<double>();
  if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) >= 0x1p63) return "number (out of range)";
  return "number (not an integer)";
}

Err wrongType(std::string_view name, std::string_view want, const Json& v, bool integerField) {
  return Err::of("json: cannot read " + typeName(v, integerField) + " into field \"" + std::string(name) +
                 "\" of type " + std::string(want));
}

}  // namespace

Result<Json> parseJSON(std::string_view raw, NegativeZero negativeZero) {
  std::string buf;
  std::string_view text = withValidUTF8(raw, &buf);
  Json root;
  DomReader reader(root, negativeZero == NegativeZero::signedDouble ? negativeZeroTokens(text)
                                                                      : std::vector<size_t>{});
  // The parser takes a NUL byte for the end of the input, so the bytes after it would go
  // unread: a NUL is never valid JSON and is reported where it stands.
  const size_t nul = text.find('\0');
  bool parsed;
  try {
    parsed = Json::sax_parse(text, &reader);
  } catch (const Json::exception& e) {  // the builder's own size checks; not met by text input
    return fail<Json>(e.what());
  }
  if (reader.tooDeep())
    return fail<Json>("json: nesting deeper than " + std::to_string(kJSONMaxDepth) + " levels");
  if (!parsed) {
    std::string msg = reader.message();
    const std::string_view eoi = "unexpected end of input";
    size_t at = msg.find(eoi);
    if (nul != std::string_view::npos && reader.position() == nul + 1 && at != std::string::npos)
      msg.replace(at, eoi.size(), "unexpected NUL byte");
    return fail<Json>(msg);
  }
  if (nul != std::string_view::npos)
    return fail<Json>("parse error at " + lineColumn(text, nul) +
                      ": syntax error while parsing value - unexpected NUL byte; expected end of input");
  return ok(std::move(root));
}

const Json* member(const Json& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(std::string(name));
  if (it != obj.end()) return &*it;
  for (const auto& [k, v] : obj.items())
    if (equalFold(k, name)) return &v;
  return nullptr;
}

Err readString(const Json& obj, std::string_view name, std::string* out) {
  const Json* v = member(obj, name);
  if (!v || v->is_null()) return Err::none();
  if (!v->is_string()) return wrongType(name, "string", *v, false);
  *out = v->get<std::string>();
  return Err::none();
}

Err readBool(const Json& obj, std::string_view name, bool* out) {
  const Json* v = member(obj, name);
  if (!v || v->is_null()) return Err::none();
  if (!v->is_boolean()) return wrongType(name, "bool", *v, false);
  *out = v->get<bool>();
  return Err::none();
}

Err readInt(const Json& obj, std::string_view name, int64_t* out) {
  const Json* v = member(obj, name);
  if (!v || v->is_null()) return Err::none();
  if (!isInt64(*v)) return wrongType(name, "int64", *v, true);
  *out = v->get<int64_t>();
  return Err::none();
}

Err readIntList(const Json& obj, std::string_view name, std::vector<int64_t>* out) {
  const Json* v = member(obj, name);
  if (!v || v->is_null()) return Err::none();
  if (!v->is_array()) return wrongType(name, "[]int64", *v, false);
  std::vector<int64_t> list;
  for (const auto& e : *v) {
    if (e.is_null()) {
      list.push_back(0);
      continue;
    }
    if (!isInt64(e)) return wrongType(name, "int64", e, true);
    list.push_back(e.get<int64_t>());
  }
  *out = std::move(list);
  return Err::none();
}

}  // namespace zel
