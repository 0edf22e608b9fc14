#include "base/json_read.h"

#include "base/text.h"

namespace zel {
namespace {

std::string typeName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_float: return "number (not an integer)";
    case Json::value_t::number_unsigned: return "number (out of range)";
    default: return v.type_name();
  }
}

Err wrongType(std::string_view name, std::string_view want, const Json& v) {
  return Err::of("json: cannot read " + typeName(v) + " into field \"" + std::string(name) + "\" of type " +
                 std::string(want));
}

bool isInt64(const Json& v) {
  return v.type() == Json::value_t::number_integer ||
         (v.type() == Json::value_t::number_unsigned && v.get<uint64_t>() <= INT64_MAX);
}

}  // namespace

Result<Json> parseJSON(std::string_view text) {
  try {
    return ok(Json::parse(text));
  } catch (const Json::exception& e) {
    std::string msg = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag; keep its message.
    if (startsWith(msg, "[json.exception.")) {
      size_t p = msg.find("] ");
      if (p != std::string::npos) msg = msg.substr(p + 2);
    }
    return fail<Json>(msg);
  }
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
  if (!v->is_string()) return wrongType(name, "string", *v);
  *out = v->get<std::string>();
  return Err::none();
}

Err readBool(const Json& obj, std::string_view name, bool* out) {
  const Json* v = member(obj, name);
  if (!v || v->is_null()) return Err::none();
  if (!v->is_boolean()) return wrongType(name, "bool", *v);
  *out = v->get<bool>();
  return Err::none();
}

Err readInt(const Json& obj, std::string_view name, int64_t* out) {
  const Json* v = member(obj, name);
  if (!v || v->is_null()) return Err::none();
  if (!isInt64(*v)) return wrongType(name, "int64", *v);
  *out = v->get<int64_t>();
  return Err::none();
}

Err readIntList(const Json& obj, std::string_view name, std::vector<int64_t>* out) {
  const Json* v = member(obj, name);
  if (!v || v->is_null()) return Err::none();
  if (!v->is_array()) return wrongType(name, "[]int64", *v);
  std::vector<int64_t> list;
  for (const auto& e : *v) {
    if (e.is_null()) {
      list.push_back(0);
      continue;
    }
    if (!isInt64(e)) return wrongType(name, "int64", e);
    list.push_back(e.get<int64_t>());
  }
  *out = std::move(list);
  return Err::none();
}

}  // namespace zel
