#include "utils/json/codec.h"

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

template std::string found_of<true>(const Value&);
template std::string found_of<false>(const Buffered&);

namespace {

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
      members.normalize();
      return To(std::move(members));
    }
  }
  return To();
}

}  // namespace

Value to_value(Buffered&& b) { return convert_tree<Value>(std::move(b)); }

Buffered to_buffered(Value&& v) { return convert_tree<Buffered>(std::move(v)); }

std::filesystem::path path_from_utf8(std::string_view utf8) {
#ifdef _WIN32
  try {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
  } catch (...) {
    return std::filesystem::path();
  }
#else
  return std::filesystem::path(std::string(utf8));
#endif
}

bool path_to_utf8(const std::filesystem::path& p, std::string& out) {
#ifdef _WIN32
  const std::wstring& w = p.native();
  out.clear();
  out.reserve(w.size());
  for (size_t i = 0; i < w.size(); ++i) {
    uint32_t cp = static_cast<uint16_t>(w[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= w.size()) return false;
      const uint32_t low = static_cast<uint16_t>(w[i + 1]);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return false;
    }
    append_utf8(out, cp);
  }
  return true;
#else
  if (!is_valid_utf8(p.native())) return false;
  out = p.native();
  return true;
#endif
}

}  // namespace vemra::json
