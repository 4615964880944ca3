// Declarative readers and writers: a record, an enumeration or a tagged enumeration is
// described once by a table, and one generic engine reads it with the three readers and
// writes it with the three writers. See utils/json/json.h for examples.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "utils/json/codec.h"

namespace vemra::json {

// Names a type for descriptor lookup: `json_descriptor(json::Tag<T>)` is found by ADL.
template <class T>
struct Tag {
  using type = T;
};

// What a record field becomes when its key is missing or its positional element is left off.
enum class Absent : uint8_t {
  Required,  // missing key: "missing field `k`"; short array: length error
  Optional,  // missing key or null: absent; short array: length error (null must be given)
  Default,   // missing key or short array: the field's default
};

// Type-erased description of one field; built by `field<&R::member>("key")`.
struct FieldInfo {
  std::string_view key;
  Absent absent = Absent::Required;
  bool from_record_default = false;  // Default taken from the record's default instance
  Status (*read_text)(TextReader&, void*) = nullptr;
  Status (*read_bytes)(BytesReader&, void*) = nullptr;
  Status (*read_value)(Value&, void*) = nullptr;
  Status (*read_buffered)(Buffered&, void*) = nullptr;
  Status (*write_compact)(CompactWriter&, const void*) = nullptr;
  Status (*write_pretty)(PrettyWriter&, const void*) = nullptr;
  Status (*write_value)(ValueWriter&, const void*) = nullptr;
  void (*reset)(void*) = nullptr;                    // Optional: make the field absent
  void (*copy)(void* dst, const void* src) = nullptr;  // member copy, for record defaults
  std::function<void(void*)> set_default;            // Default
  std::function<bool(const void*)> omit;             // writers leave the key out when true
};

struct RecordInfo {
  std::string type_text;    // "struct SearchResult", "struct variant Action::Plugin"
  std::string length_text;  // type_text + " with 23 elements" / " with 1 element"
  std::vector<FieldInfo> fields;
  // The record's default instance, made once per read when a field takes its default from it.
  std::function<std::shared_ptr<const void>()> defaults;

  // Field position of a decoded key, or fields.size() for an unrecognised key. `hint` is the
  // position tried first (documents usually list keys in declaration order).
  size_t find(std::string_view key, size_t hint) const;
};

enum class VariantKind : uint8_t { Unit, Newtype, Struct };

struct VariantInfo {
  std::string_view name;  // in texts ("struct variant E::<name>"), and the JSON name
  std::string_view tag;   // tagged enumerations: the value of the tag member
  VariantKind kind = VariantKind::Unit;
  // Newtype: the payload of the enumeration value `e`, which already holds this variant.
  Status (*read_text)(TextReader&, void* e) = nullptr;
  Status (*read_bytes)(BytesReader&, void* e) = nullptr;
  Status (*read_value)(Value&, void* e) = nullptr;
  Status (*read_buffered)(Buffered&, void* e) = nullptr;
  Status (*write_compact)(CompactWriter&, const void* e) = nullptr;
  Status (*write_pretty)(PrettyWriter&, const void* e) = nullptr;
  Status (*write_value)(ValueWriter&, const void* e) = nullptr;
  // Struct: the fields, applied to the alternative object.
  RecordInfo record;
  void* (*alt)(void* e) = nullptr;
  const void* (*calt)(const void* e) = nullptr;
};

struct EnumInfo {
  std::string name;
  std::vector<VariantInfo> variants;
  std::vector<std::string_view> names;  // JSON names (tags for tagged enumerations), in order
  size_t (*index)(const void* e) = nullptr;
  void (*select)(void* e, size_t i) = nullptr;  // makes `e` hold variant i, default-built
  // Tagged enumerations only.
  std::string_view tag_key;
  std::string tagged_text;  // "internally tagged enum IconRef"

  // Variant position of a name, or variants.size().
  size_t find(std::string_view name) const;
  std::string unknown_variant(std::string_view name) const;
};

// The generic engines (utils/json/describe.cpp).
namespace engine {
template <class R>
Status read_record(R& r, const RecordInfo& info, void* obj);
template <class N>
Status read_record_tree(N& v, const RecordInfo& info, void* obj);
template <class W>
Status write_record(W& w, const RecordInfo& info, const void* obj);
template <class R>
Status read_enum(R& r, const EnumInfo& info, void* e);
template <class N>
Status read_enum_tree(N& v, const EnumInfo& info, void* e);
template <class W>
Status write_enum(W& w, const EnumInfo& info, const void* e);
template <class R>
Status read_tagged(R& r, const EnumInfo& info, void* e);
template <class N>
Status read_tagged_tree(N& v, const EnumInfo& info, void* e);
template <class W>
Status write_tagged(W& w, const EnumInfo& info, const void* e);
}  // namespace engine

namespace detail {

template <class M>
struct MemberTraits;
template <class C, class F>
struct MemberTraits<F C::*> {
  using Owner = C;
  using Field = F;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class C, class R, class T>
concept CanRead = requires(R& r, T& t) { C::read(r, t); };
template <class C, class N, class T>
concept CanTree = requires(N& n, T& t) { C::from_tree(n, t); };
template <class C, class W, class T>
concept CanWrite = requires(W& w, const T& t) { C::write(w, t); };

template <class F>
bool is_empty_value(const F& v) {
  if constexpr (IsOptional<F>::value) return !v.has_value();
  else if constexpr (requires { v.empty(); }) return v.empty();
  else return false;
}

inline Error unsupported() { return Error("this JSON form is not supported for the value"); }

// Reads and writes a value of type T through codec C; T lives at `get(p)`.
template <class T, class C, auto Get, auto CGet>
struct Ops {
  static Status read_text(TextReader& r, void* p) {
    if constexpr (CanRead<C, TextReader, T>) return C::read(r, *Get(p));
    else return r.error("this JSON form is not supported for the value");
  }
  static Status read_bytes(BytesReader& r, void* p) {
    if constexpr (CanRead<C, BytesReader, T>) return C::read(r, *Get(p));
    else return r.error("this JSON form is not supported for the value");
  }
  static Status read_value(Value& v, void* p) {
    if constexpr (CanTree<C, Value, T>) return C::from_tree(v, *Get(p));
    else return unsupported();
  }
  static Status read_buffered(Buffered& v, void* p) {
    if constexpr (CanTree<C, Buffered, T>) return C::from_tree(v, *Get(p));
    else return unsupported();
  }
  static Status write_compact(CompactWriter& w, const void* p) {
    if constexpr (CanWrite<C, CompactWriter, T>) return C::write(w, *CGet(p));
    else return unsupported();
  }
  static Status write_pretty(PrettyWriter& w, const void* p) {
    if constexpr (CanWrite<C, PrettyWriter, T>) return C::write(w, *CGet(p));
    else return unsupported();
  }
  static Status write_value(ValueWriter& w, const void* p) {
    if constexpr (CanWrite<C, ValueWriter, T>) return C::write(w, *CGet(p));
    else return unsupported();
  }
  template <class Info>
  static void fill(Info& info) {
    info.read_text = &read_text;
    info.read_bytes = &read_bytes;
    info.read_value = &read_value;
    info.read_buffered = &read_buffered;
    info.write_compact = &write_compact;
    info.write_pretty = &write_pretty;
    info.write_value = &write_value;
  }
};

template <auto M>
auto* member_of(void* o) {
  using Tr = MemberTraits<decltype(M)>;
  return &(static_cast<typename Tr::Owner*>(o)->*M);
}
template <auto M>
const auto* cmember_of(const void* o) {
  using Tr = MemberTraits<decltype(M)>;
  return &(static_cast<const typename Tr::Owner*>(o)->*M);
}

inline std::string length_text_of(const std::string& type_text, size_t n) {
  return type_text + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

}  // namespace detail

// One field of a record or struct variant: `field<&Rec::member>("key")`, optionally with its
// own codec: `field<&Rec::count, CountCodec>("history_limit")`.
// By default a std::optional member is Optional and every other member Required.
template <auto M, class C = void>
class FieldSpec {
 public:
  using Owner = typename detail::MemberTraits<decltype(M)>::Owner;
  using F = typename detail::MemberTraits<decltype(M)>::Field;
  using FieldCodec = std::conditional_t<std::is_void_v<C>, Codec<F>, C>;

  explicit FieldSpec(std::string_view key) {
    info_.key = key;
    detail::Ops<F, FieldCodec, &detail::member_of<M>, &detail::cmember_of<M>>::fill(info_);
    info_.copy = [](void* dst, const void* src) { *detail::member_of<M>(dst) = *detail::cmember_of<M>(src); };
    if constexpr (detail::IsOptional<F>::value) {
      info_.absent = Absent::Optional;
      info_.reset = [](void* o) { detail::member_of<M>(o)->reset(); };
    }
  }

  // A missing key or left-off element takes `v`.
  FieldSpec default_value(F v) const {
    FieldSpec s = *this;
    s.info_.absent = Absent::Default;
    s.info_.from_record_default = false;
    s.info_.set_default = [v = std::move(v)](void* o) { *detail::member_of<M>(o) = v; };
    return s;
  }
  // A missing key or left-off element takes the value-initialised F (false, 0, empty).
  FieldSpec defaulted() const { return default_value(F{}); }
  // Missing is an error even for an optional member (null still reads as absent).
  FieldSpec required() const {
    FieldSpec s = *this;
    s.info_.absent = Absent::Required;
    return s;
  }
  // Writers leave the key out when the value is absent or empty.
  FieldSpec omit_when_empty() const {
    FieldSpec s = *this;
    s.info_.omit = [](const void* o) { return detail::is_empty_value(*detail::cmember_of<M>(o)); };
    return s;
  }
  // Writers leave the key out when `pred` holds.
  FieldSpec omit_when(bool (*pred)(const F&)) const {
    FieldSpec s = *this;
    s.info_.omit = [pred](const void* o) { return pred(*detail::cmember_of<M>(o)); };
    return s;
  }

  const FieldInfo& info() const { return info_; }

 private:
  FieldInfo info_;
};

template <auto M, class C = void>
FieldSpec<M, C> field(std::string_view key) {
  return FieldSpec<M, C>(key);
}

// ---- records ----

template <class T>
class RecordDesc {
 public:
  RecordInfo info;

  // Every field that is still Required takes its value from `factory()` (T{} when null) when
  // missing; the instance is made once per read.
  RecordDesc all_default(T (*factory)() = nullptr) && {
    info.defaults = [factory]() -> std::shared_ptr<const void> {
      return std::make_shared<const T>(factory ? factory() : T{});
    };
    for (FieldInfo& f : info.fields) {
      if (f.absent == Absent::Required) {
        f.absent = Absent::Default;
        f.from_record_default = true;
      }
    }
    return std::move(*this);
  }

  template <class R>
  Status read(R& r, void* out) const { return engine::read_record(r, info, out); }
  template <class N>
  Status read_tree(N& v, void* out) const { return engine::read_record_tree(v, info, out); }
  template <class W>
  Status write(W& w, const void* v) const { return engine::write_record(w, info, v); }
};

// `record<SearchResult>("SearchResult", field<&SearchResult::id>("id"), ...)`: fields in
// declaration order, which is also the written order and the positional order.
template <class T, class... Fs>
RecordDesc<T> record(std::string_view name, const Fs&... fields) {
  static_assert((std::is_same_v<typename Fs::Owner, T> && ...), "field of another record");
  static_assert(sizeof...(Fs) <= 64, "records hold at most 64 fields");
  RecordDesc<T> d;
  d.info.type_text = "struct " + std::string(name);
  d.info.length_text = detail::length_text_of(d.info.type_text, sizeof...(Fs));
  (d.info.fields.push_back(fields.info()), ...);
  return d;
}

// ---- enumerations ----

// Variant specs, paired by position with the alternatives of the std::variant.
struct UnitSpec {
  std::string_view name;
  std::string_view tag;
  UnitSpec with_tag(std::string_view t) const { UnitSpec s = *this; s.tag = t; return s; }
};
// One value: the alternative itself (M = nullptr) or its member M, through codec C.
template <auto M, class C>
struct NewtypeSpec {
  std::string_view name;
  std::string_view tag;
};
template <class... Fs>
struct StructSpec {
  std::string_view name;
  std::string_view tag;
  std::tuple<Fs...> fields;
  StructSpec with_tag(std::string_view t) const { StructSpec s = *this; s.tag = t; return s; }
};

inline UnitSpec unit(std::string_view name) { return UnitSpec{name, name}; }
template <auto M = nullptr, class C = void>
NewtypeSpec<M, C> newtype(std::string_view name) {
  return NewtypeSpec<M, C>{name, name};
}
template <class... Fs>
StructSpec<Fs...> struct_variant(std::string_view name, Fs... fields) {
  return StructSpec<Fs...>{name, name, std::tuple<Fs...>(std::move(fields)...)};
}

namespace detail {

template <class... A>
std::variant<A...>& as_variant(std::variant<A...>& v) { return v; }
template <class... A>
const std::variant<A...>& as_variant(const std::variant<A...>& v) { return v; }
template <class E>
using VariantOf = std::remove_cvref_t<decltype(as_variant(std::declval<E&>()))>;

template <class E, size_t I>
auto* alt_of(void* e) {
  return std::get_if<I>(&as_variant(*static_cast<E*>(e)));
}
template <class E, size_t I>
const auto* calt_of(const void* e) {
  return std::get_if<I>(&as_variant(*static_cast<const E*>(e)));
}

template <class E, size_t I, auto M>
auto* alt_member(void* e) {
  return &(alt_of<E, I>(e)->*M);
}
template <class E, size_t I, auto M>
const auto* calt_member(const void* e) {
  return &(calt_of<E, I>(e)->*M);
}

template <class E, size_t... I>
void select_variant(void* e, size_t i, std::index_sequence<I...>) {
  ((i == I ? (void)as_variant(*static_cast<E*>(e)).template emplace<I>() : (void)0), ...);
}

template <class E, size_t I>
VariantInfo make_variant(const std::string&, const UnitSpec& s) {
  VariantInfo v;
  v.name = s.name;
  v.tag = s.tag;
  v.kind = VariantKind::Unit;
  return v;
}

template <class E, size_t I, auto M, class C>
VariantInfo make_variant(const std::string&, const NewtypeSpec<M, C>& s) {
  using Alt = std::variant_alternative_t<I, VariantOf<E>>;
  VariantInfo v;
  v.name = s.name;
  v.tag = s.tag;
  v.kind = VariantKind::Newtype;
  if constexpr (std::is_same_v<decltype(M), std::nullptr_t>) {
    using Cd = std::conditional_t<std::is_void_v<C>, Codec<Alt>, C>;
    Ops<Alt, Cd, &alt_of<E, I>, &calt_of<E, I>>::fill(v);
  } else {
    static_assert(std::is_same_v<typename MemberTraits<decltype(M)>::Owner, Alt>,
                  "newtype member of another alternative");
    using F = typename MemberTraits<decltype(M)>::Field;
    using Cd = std::conditional_t<std::is_void_v<C>, Codec<F>, C>;
    Ops<F, Cd, &alt_member<E, I, M>, &calt_member<E, I, M>>::fill(v);
  }
  return v;
}

template <class E, size_t I, class... Fs>
VariantInfo make_variant(const std::string& enum_name, const StructSpec<Fs...>& s) {
  using Alt = std::variant_alternative_t<I, VariantOf<E>>;
  static_assert((std::is_same_v<typename Fs::Owner, Alt> && ...), "field of another alternative");
  VariantInfo v;
  v.name = s.name;
  v.tag = s.tag;
  v.kind = VariantKind::Struct;
  v.record.type_text = "struct variant " + enum_name + "::" + std::string(s.name);
  v.record.length_text = length_text_of(v.record.type_text, sizeof...(Fs));
  std::apply([&](const auto&... f) { (v.record.fields.push_back(f.info()), ...); }, s.fields);
  v.alt = [](void* e) -> void* { return alt_of<E, I>(e); };
  v.calt = [](const void* e) -> const void* { return calt_of<E, I>(e); };
  return v;
}

template <class E, class... Vs, size_t... I>
EnumInfo make_variant_enum(std::string_view name, std::index_sequence<I...>, const Vs&... specs) {
  static_assert(sizeof...(Vs) == std::variant_size_v<VariantOf<E>>,
                "one spec per alternative, in order");
  EnumInfo info;
  info.name = std::string(name);
  (info.variants.push_back(make_variant<E, I>(info.name, specs)), ...);
  info.index = [](const void* e) -> size_t { return as_variant(*static_cast<const E*>(e)).index(); };
  info.select = [](void* e, size_t i) {
    select_variant<E>(e, i, std::make_index_sequence<sizeof...(Vs)>());
  };
  return info;
}

}  // namespace detail

template <class E>
class EnumDesc {
 public:
  EnumInfo info;
  template <class R>
  Status read(R& r, void* out) const { return engine::read_enum(r, info, out); }
  template <class N>
  Status read_tree(N& v, void* out) const { return engine::read_enum_tree(v, info, out); }
  template <class W>
  Status write(W& w, const void* v) const { return engine::write_enum(w, info, v); }
};

template <class E>
class TaggedDesc {
 public:
  EnumInfo info;
  template <class R>
  Status read(R& r, void* out) const { return engine::read_tagged(r, info, out); }
  template <class N>
  Status read_tree(N& v, void* out) const { return engine::read_tagged_tree(v, info, out); }
  template <class W>
  Status write(W& w, const void* v) const { return engine::write_tagged(w, info, v); }
};

// An enum class whose values 0..n-1 are unit variants with these JSON names.
template <class E>
EnumDesc<E> unit_enum(std::string_view name, std::initializer_list<std::string_view> names) {
  static_assert(std::is_enum_v<E>);
  EnumDesc<E> d;
  d.info.name = std::string(name);
  for (std::string_view n : names) {
    VariantInfo v;
    v.name = n;
    v.tag = n;
    d.info.variants.push_back(std::move(v));
  }
  for (const VariantInfo& v : d.info.variants) d.info.names.push_back(v.name);
  d.info.index = [](const void* e) -> size_t { return static_cast<size_t>(*static_cast<const E*>(e)); };
  d.info.select = [](void* e, size_t i) { *static_cast<E*>(e) = static_cast<E>(i); };
  return d;
}

// An externally tagged enumeration over a std::variant (E is one, or derives from one): one
// spec per alternative in order: unit("Name"), newtype("Name"), newtype<&Alt::member>("Name"),
// struct_variant("Name", field<&Alt::a>("a"), ...).
template <class E, class... Vs>
EnumDesc<E> variant_enum(std::string_view name, const Vs&... specs) {
  EnumDesc<E> d;
  d.info = detail::make_variant_enum<E>(name, std::index_sequence_for<Vs...>(), specs...);
  for (const VariantInfo& v : d.info.variants) d.info.names.push_back(v.name);
  return d;
}

// A `type`-tagged enumeration over a std::variant: unit and struct variants, each with its tag:
// struct_variant("Resource", field<&Res::path>("path")).with_tag("resource").
template <class E, class... Vs>
TaggedDesc<E> tagged_enum(std::string_view name, std::string_view tag_key, const Vs&... specs) {
  TaggedDesc<E> d;
  d.info = detail::make_variant_enum<E>(name, std::index_sequence_for<Vs...>(), specs...);
  for (const VariantInfo& v : d.info.variants) d.info.names.push_back(v.tag);
  d.info.tag_key = tag_key;
  d.info.tagged_text = "internally tagged enum " + std::string(name);
  return d;
}

// ---- the codec of every described type ----

template <class T>
concept Described = requires { json_descriptor(Tag<T>{}); };

template <class T>
struct Codec<T, std::enable_if_t<Described<T>>> {
  static const auto& desc() { return json_descriptor(Tag<T>{}); }
  template <class R>
  static Status read(R& r, T& out) { return desc().read(r, &out); }
  template <class N>
  static Status from_tree(N& v, T& out) { return desc().read_tree(v, &out); }
  template <class W>
  static Status write(W& w, const T& v) { return desc().write(w, &v); }
};

}  // namespace vemra::json
