/*
 * Describes JSON tree nodes for type errors and converts whole trees between Value and Buffered.
 * Both conversions share one recursive template, which moves text out of the source, so the source
 * tree is used up.
 */
#include "utils/json/codec.h"

#include <optional>

namespace vemra::json {

template <bool kSorted>
std::string found_of(const BasicValue<kSorted>& v) {
  using K = typename BasicValue<kSorted>::Kind;
  switch (v.kind()) {
    case K::Null: return found_null();
    case K::Bool: return found_bool(v.as_bool());
    case K::U64: return found_unsigned(v.as_u64());
    case K::I64: return found_signed(v.as_i64());
    case K::F64: return found_float(v.as_f64());
    case K::String: return found_string(v.as_string());
    case K::Array: return found_sequence();
    case K::Object: return found_map();
  }
  return found_null();
}

// The template's body is visible only here, so other files link against these two instantiations.
template std::string found_of<true>(const Value&);
template std::string found_of<false>(const Buffered&);

namespace {

// Recurses once per nesting level and keeps each number's kind, so an unsigned 5 does not become a
// float.
template <class To, class From>
To convert_tree(From&& from) {
  using FK = typename std::remove_cvref_t<From>::Kind;
  switch (from.kind()) {
    case FK::Null: return To();
    case FK::Bool: return To(from.as_bool());
    case FK::U64: return To(from.as_u64());
    case FK::I64: return To(from.as_i64());
    case FK::F64: return To(from.as_f64());
    case FK::String: return To(std::move(from.as_string()));
    case FK::Array: {
      typename To::Array items;
      items.reserve(from.as_array().size());
      for (auto& e : from.as_array()) items.push_back(convert_tree<To>(std::move(e)));
      return To(std::move(items));
    }
    case FK::Object: {
      typename To::Object members;
      for (auto& [key, member] : from.as_object()) {
        members.members().emplace_back(std::move(key), convert_tree<To>(std::move(member)));
      }
      // Members were appended directly in source order, so this must run before the object is
      // used; a Value's sorting and duplicate handling depend on it.
      members.normalize();
      return To(std::move(members));
    }
  }
  return To();
}

}  // namespace

Value to_value(Buffered&& b) { return convert_tree<Value>(std::move(b)); }

Buffered to_buffered(Value&& v) { return convert_tree<Buffered>(std::move(v)); }

}  // namespace vemra::json
