// Field kinds: how one C++ type is read by the three readers and written by the three writers.
//
// A codec is a struct with static functions; every function may be a template over the reader
// or writer kind, and a codec may leave out the kinds it does not need:
//   template <class R> static Status read(R& r, T& out);        // TextReader, BytesReader
//   template <class N> static Status from_tree(N& v, T& out);   // Value, Buffered (may move out)
//   template <class W> static Status write(W& w, const T& v);   // Compact/Pretty/ValueWriter
// `Codec<T>` is the default for T. A field with a special rule names its own codec; deriving
// from the default and hiding one function is the usual way:
//   struct RowsCodec : json::Codec<Rows> {
//     static Status read(json::TextReader& r, Rows& out) { ... }
//   };
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "utils/json/errors.h"
#include "utils/json/reader.h"
#include "utils/json/value.h"
#include "utils/json/writer.h"
#include "utils/native_path.h"
#include "utils/result.h"

namespace vemra::json {

template <class T, class Enable = void>
struct Codec;

// ---- tree helpers ----

// The found part of a type error for a tree node: "null", "boolean `true`", "integer `5`",
// "floating point `1.0`", "string \"x\"", "sequence", "map".
template <bool kSorted>
std::string found_of(const BasicValue<kSorted>& v);

template <bool kSorted>
Error tree_type_error(const BasicValue<kSorted>& v, std::string_view expected) {
  return Error(type_error_text(found_of(v), expected));
}

// Converts a buffered tree into a value tree (objects sorted, later key wins).
Value to_value(Buffered&& b);
// And back; members keep the value's key order.
Buffered to_buffered(Value&& v);

// ---- integers ----

namespace detail {

template <class I>
constexpr std::string_view int_expectation() {
  if constexpr (std::is_signed_v<I>) {
    if constexpr (sizeof(I) == 1) return "i8";
    else if constexpr (sizeof(I) == 2) return "i16";
    else if constexpr (sizeof(I) == 4) return kExpectI32;
    else return kExpectI64;
  } else {
    if constexpr (sizeof(I) == 1) return "u8";
    else if constexpr (sizeof(I) == 2) return "u16";
    else if constexpr (sizeof(I) == 4) return kExpectU32;
    else return kExpectU64;
  }
}

// Fits a number into I; on failure returns the error message (type or value error).
template <class I>
bool number_to_int(const Number& n, I& out, std::string_view expected, std::string& message) {
  switch (n.kind) {
    case Number::Kind::U64:
      if (n.u <= static_cast<uint64_t>(std::numeric_limits<I>::max())) {
        out = static_cast<I>(n.u);
        return true;
      }
      message = value_error_text(found_unsigned(n.u), expected);
      return false;
    case Number::Kind::I64:
      if constexpr (std::is_signed_v<I>) {
        if (n.i >= static_cast<int64_t>(std::numeric_limits<I>::min())) {
          out = static_cast<I>(n.i);
          return true;
        }
      }
      message = value_error_text(found_signed(n.i), expected);
      return false;
    case Number::Kind::F64:
      break;
  }
  message = type_error_text(found_float(n.f), expected);
  return false;
}

template <bool kSorted>
bool tree_number(const BasicValue<kSorted>& v, Number& n) {
  switch (v.kind()) {
    case BasicValue<kSorted>::Kind::U64: n.kind = Number::Kind::U64; n.u = v.as_u64(); return true;
    case BasicValue<kSorted>::Kind::I64: n.kind = Number::Kind::I64; n.i = v.as_i64(); return true;
    case BasicValue<kSorted>::Kind::F64: n.kind = Number::Kind::F64; n.f = v.as_f64(); return true;
    default: return false;
  }
}

}  // namespace detail

// An integer field; `Expected` names the kind in error texts.
template <class I, class Expected = void>
struct IntCodec {
  static constexpr std::string_view expected() {
    if constexpr (std::is_void_v<Expected>) return detail::int_expectation<I>();
    else return Expected::value;
  }
  template <class R>
  static Status read(R& r, I& out) {
    Number n;
    VEMRA_TRY(r.read_number(n, expected()));
    std::string message;
    if (!detail::number_to_int(n, out, expected(), message)) return r.error(message);
    return {};
  }
  template <class N>
  static Status from_tree(N& v, I& out) {
    Number n;
    if (!detail::tree_number(v, n)) return tree_type_error(v, expected());
    std::string message;
    if (!detail::number_to_int(n, out, expected(), message)) return Error(std::move(message));
    return {};
  }
  template <class W>
  static Status write(W& w, const I& v) {
    if constexpr (std::is_signed_v<I>) w.i64_value(static_cast<int64_t>(v));
    else w.u64_value(static_cast<uint64_t>(v));
    return {};
  }
};

struct CountExpectation {
  static constexpr std::string_view value = kExpectCount;
};
// The unsigned count kind (the machine word): like u64, but named "usize" in errors.
using CountCodec = IntCodec<std::size_t, CountExpectation>;

template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> &&
                                 !std::is_same_v<I, char>>> : IntCodec<I> {};

// ---- scalars ----

template <>
struct Codec<bool> {
  template <class R>
  static Status read(R& r, bool& out) { return r.read_bool(out); }
  template <class N>
  static Status from_tree(N& v, bool& out) {
    if (!v.is_bool()) return tree_type_error(v, kExpectBool);
    out = v.as_bool();
    return {};
  }
  template <class W>
  static Status write(W& w, const bool& v) { w.bool_value(v); return {}; }
};

template <>
struct Codec<double> {
  template <class R>
  static Status read(R& r, double& out) {
    Number n;
    VEMRA_TRY(r.read_number(n, "f64"));
    out = n.kind == Number::Kind::U64 ? static_cast<double>(n.u)
          : n.kind == Number::Kind::I64 ? static_cast<double>(n.i) : n.f;
    return {};
  }
  template <class N>
  static Status from_tree(N& v, double& out) {
    Number n;
    if (!detail::tree_number(v, n)) return tree_type_error(v, "f64");
    out = n.kind == Number::Kind::U64 ? static_cast<double>(n.u)
          : n.kind == Number::Kind::I64 ? static_cast<double>(n.i) : n.f;
    return {};
  }
  template <class W>
  static Status write(W& w, const double& v) { w.f64_value(v); return {}; }
};

template <>
struct Codec<std::string> {
  template <class R>
  static Status read(R& r, std::string& out) {
    std::string_view s;
    VEMRA_TRY(r.read_string(s, kExpectString));
    out.assign(s);
    return {};
  }
  template <class N>
  static Status from_tree(N& v, std::string& out) {
    if (!v.is_string()) return tree_type_error(v, kExpectString);
    out = std::move(v.as_string());
    return {};
  }
  template <class W>
  static Status write(W& w, const std::string& v) { w.string_value(v); return {}; }
};

// Paths: UTF-8 in JSON, the platform's native form in memory (utils/native_path.h).
template <>
struct Codec<std::filesystem::path> {
  template <class R>
  static Status read(R& r, std::filesystem::path& out) {
    std::string_view s;
    VEMRA_TRY(r.read_string(s, kExpectPath));
    out = path_from_utf8(s);
    return {};
  }
  template <class N>
  static Status from_tree(N& v, std::filesystem::path& out) {
    if (!v.is_string()) return tree_type_error(v, kExpectPath);
    out = path_from_utf8(v.as_string());
    return {};
  }
  template <class W>
  static Status write(W& w, const std::filesystem::path& v) {
    const std::optional<std::string> s = utf8_from_path(v);
    if (!s) return Error(std::string(kPathNotUtf8));
    w.string_value(*s);
    return {};
  }
};

// Any JSON value, kept as it is.
template <>
struct Codec<Value> {
  template <class R>
  static Status read(R& r, Value& out) { return r.read_value(out); }
  static Status from_tree(Value& v, Value& out) { out = std::move(v); return {}; }
  static Status from_tree(Buffered& v, Value& out) { out = to_value(std::move(v)); return {}; }
  template <class W>
  static Status write(W& w, const Value& v) { write_value(w, v); return {}; }
};

template <>
struct Codec<Buffered> {
  template <class R>
  static Status read(R& r, Buffered& out) { return r.read_buffered(out); }
  static Status from_tree(Buffered& v, Buffered& out) { out = std::move(v); return {}; }
  static Status from_tree(Value& v, Buffered& out) { out = to_buffered(std::move(v)); return {}; }
};

// ---- containers ----

template <class T, class C = Codec<T>>
struct OptionalCodec {
  template <class R>
  static Status read(R& r, std::optional<T>& out) {
    VEMRA_TRY_ASSIGN(bool is_null, r.try_null());
    if (is_null) {
      out.reset();
      return {};
    }
    out.emplace();
    return C::read(r, *out);
  }
  template <class N>
  static Status from_tree(N& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    out.emplace();
    return C::from_tree(v, *out);
  }
  template <class W>
  static Status write(W& w, const std::optional<T>& v) {
    if (!v) {
      w.null_value();
      return {};
    }
    return C::write(w, *v);
  }
};
template <class T>
struct Codec<std::optional<T>> : OptionalCodec<T> {};

template <class T, class C = Codec<T>>
struct ListCodec {
  template <class R>
  static Status read(R& r, std::vector<T>& out) {
    if (r.peek() != '[') return r.invalid_type(kExpectSequence);
    VEMRA_TRY(r.begin_nested());
    out.clear();
    bool first = true;
    for (;;) {
      bool has = false;
      VEMRA_TRY(r.next_element(first, has));
      if (!has) break;
      VEMRA_TRY(C::read(r, out.emplace_back()));
    }
    r.end_nested();
    return {};
  }
  template <class N>
  static Status from_tree(N& v, std::vector<T>& out) {
    if (!v.is_array()) return tree_type_error(v, kExpectSequence);
    out.clear();
    out.reserve(v.as_array().size());
    for (N& e : v.as_array()) VEMRA_TRY(C::from_tree(e, out.emplace_back()));
    return {};
  }
  template <class W>
  static Status write(W& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& e : v) VEMRA_TRY(C::write(w, e));
    w.end_array();
    return {};
  }
};
template <class T>
struct Codec<std::vector<T>> : ListCodec<T> {};

// Maps from text to a value; a key given twice keeps the later value.
template <class M, class C = Codec<typename M::mapped_type>>
struct MapCodec {
  using T = typename M::mapped_type;
  template <class R>
  static Status read(R& r, M& out) {
    if (r.peek() != '{') return r.invalid_type(kExpectMap);
    VEMRA_TRY(r.begin_nested());
    out.clear();
    bool first = true;
    for (;;) {
      bool has = false;
      std::string_view key_view;
      VEMRA_TRY(r.next_key(first, has, key_view));
      if (!has) break;
      std::string key(key_view);
      VEMRA_TRY(r.expect_colon());
      T value{};
      VEMRA_TRY(C::read(r, value));
      out.insert_or_assign(std::move(key), std::move(value));
    }
    r.end_nested();
    return {};
  }
  template <class N>
  static Status from_tree(N& v, M& out) {
    if (!v.is_object()) return tree_type_error(v, kExpectMap);
    out.clear();
    for (auto& [key, member] : v.as_object()) {
      T value{};
      VEMRA_TRY(C::from_tree(member, value));
      out.insert_or_assign(key, std::move(value));
    }
    return {};
  }
  template <class W>
  static Status write(W& w, const M& v) {
    w.begin_object();
    for (const auto& [key, value] : v) {
      w.key(key);
      VEMRA_TRY(C::write(w, value));
    }
    w.end_object();
    return {};
  }
};
template <class T, class Cmp, class A>
struct Codec<std::map<std::string, T, Cmp, A>> : MapCodec<std::map<std::string, T, Cmp, A>> {};
template <class T, class H, class E, class A>
struct Codec<std::unordered_map<std::string, T, H, E, A>>
    : MapCodec<std::unordered_map<std::string, T, H, E, A>> {};

// A pair: an array of exactly two elements.
template <class A, class B, class CA = Codec<A>, class CB = Codec<B>>
struct PairCodec {
  template <class R>
  static Status read(R& r, std::pair<A, B>& out) {
    if (r.peek() != '[') return r.invalid_type(kExpectPair);
    VEMRA_TRY(r.begin_nested());
    bool first = true;
    bool has = false;
    VEMRA_TRY(r.next_element(first, has));
    if (!has) return short_pair(r, 0);
    VEMRA_TRY(CA::read(r, out.first));
    VEMRA_TRY(r.next_element(first, has));
    if (!has) return short_pair(r, 1);
    VEMRA_TRY(CB::read(r, out.second));
    return r.end_positional();
  }
  template <class N>
  static Status from_tree(N& v, std::pair<A, B>& out) {
    if (!v.is_array()) return tree_type_error(v, kExpectPair);
    auto& a = v.as_array();
    if (a.empty()) return Error(length_error_text(0, kExpectPair));
    VEMRA_TRY(CA::from_tree(a[0], out.first));
    if (a.size() < 2) return Error(length_error_text(1, kExpectPair));
    VEMRA_TRY(CB::from_tree(a[1], out.second));
    if (a.size() > 2) return Error(length_error_text(a.size(), kExpectFewerElements));
    return {};
  }
  template <class W>
  static Status write(W& w, const std::pair<A, B>& v) {
    w.begin_array();
    VEMRA_TRY(CA::write(w, v.first));
    VEMRA_TRY(CB::write(w, v.second));
    w.end_array();
    return {};
  }

 private:
  template <class R>
  static Status short_pair(R& r, size_t n) {
    r.end_nested();  // the length error points at the closing bracket
    return r.error(length_error_text(n, kExpectPair));
  }
};
template <class A, class B>
struct Codec<std::pair<A, B>> : PairCodec<A, B> {};

// ---- whole documents and values ----

// Reads one value at the reader's position (a record's field, an element ...).
template <class T, class C = Codec<T>, class R>
Status read(R& r, T& out) {
  return C::read(r, out);
}

// Reads a whole document; only blanks may follow the value.
template <class T, class C = Codec<T>>
Result<T> read_text(std::string_view text) {
  TextReader r(text);
  T out{};
  VEMRA_TRY(C::read(r, out));
  VEMRA_TRY(r.finish());
  return out;
}
template <class T, class C = Codec<T>>
Result<T> read_bytes(std::string_view bytes) {
  BytesReader r(bytes);
  T out{};
  VEMRA_TRY(C::read(r, out));
  VEMRA_TRY(r.finish());
  return out;
}
// Reads from a JSON value, which is taken over.
template <class T, class C = Codec<T>>
Result<T> from_value(Value v) {
  T out{};
  VEMRA_TRY(C::from_tree(v, out));
  return out;
}
template <class T, class C = Codec<T>>
Result<T> from_buffered(Buffered v) {
  T out{};
  VEMRA_TRY(C::from_tree(v, out));
  return out;
}

// Writes at the writer's position.
template <class T, class C = Codec<T>, class W>
Status write(W& w, const T& v) {
  return C::write(w, v);
}
// Appends the compact or pretty text of `v` to `out`; on failure `out` is partly written.
template <class T, class C = Codec<T>>
Status write_compact(const T& v, std::string& out) {
  CompactWriter w(out);
  return C::write(w, v);
}
template <class T, class C = Codec<T>>
Status write_pretty(const T& v, std::string& out) {
  PrettyWriter w(out);
  return C::write(w, v);
}
template <class T, class C = Codec<T>>
Result<std::string> to_compact(const T& v) {
  std::string out;
  VEMRA_TRY((write_compact<T, C>(v, out)));
  return out;
}
template <class T, class C = Codec<T>>
Result<std::string> to_pretty(const T& v) {
  std::string out;
  VEMRA_TRY((write_pretty<T, C>(v, out)));
  return out;
}
template <class T, class C = Codec<T>>
Result<Value> to_value(const T& v) {
  ValueWriter w;
  VEMRA_TRY(C::write(w, v));
  return w.take();
}

}  // namespace vemra::json
