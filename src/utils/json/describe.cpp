/*
 * Reads and writes records, enumerations and tagged enumerations by walking tables of fields and
 * variants, so a described type needs no parsing code of its own. Targets are passed as void*, and
 * the function pointers in the tables know the real type. Streaming functions pull tokens from a
 * reader, tree functions walk an already parsed Value or Buffered, and writers emit through one of
 * three writer types; the selector helpers pick the matching pointer. Tagged streams join the two
 * reading paths: their content is buffered first and then read as a tree. Reads fill the target in
 * place, so a failed read can leave it partly changed.
 */
#include "utils/json/describe.h"

#include <optional>

namespace vemra::json {

// Tries the hinted position before scanning from the start. The engines pass the position after
// the last match, so keys in declaration order cost one comparison each. After the last of three
// fields the hint is 3, which fails the bounds test and falls through to the scan.
size_t RecordInfo::find(std::string_view key, size_t hint) const {
  const size_t n = fields.size();
  if (hint < n && fields[hint].key == key) return hint;
  for (size_t i = 0; i < n; ++i) {
    if (fields[i].key == key) return i;
  }
  return n;
}

// names is filled with one entry per variant in the same order, so the result also indexes
// variants, and callers may test for failure against variants.size().
size_t EnumInfo::find(std::string_view name) const {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return names.size();
}

std::string EnumInfo::unknown_variant(std::string_view name) const {
  return unknown_variant_text(name, names);
}

namespace {

// FieldInfo and VariantInfo use the same member names for their readers, so one selector serves
// both. The branch must be constexpr because the pointers have different types and the return type
// is deduced from the one kept.
template <class R, class Info>
auto reader_of(const Info& info) {
  if constexpr (R::kChecksUtf8) return info.read_bytes;
  else return info.read_text;
}

// A node type other than Value is taken to be Buffered, so a third tree type would need its own
// branch here.
template <class N, class Info>
auto tree_reader_of(const Info& info) {
  if constexpr (std::is_same_v<N, Value>) return info.read_value;
  else return info.read_buffered;
}

template <class W, class Info>
auto writer_of(const Info& info) {
  if constexpr (std::is_same_v<W, CompactWriter>) return info.write_compact;
  else if constexpr (std::is_same_v<W, PrettyWriter>) return info.write_pretty;
  else return info.write_value;
}

// The position must be below 64, since a larger shift of a uint64_t is undefined. This is what
// limits a record read by key to 64 fields.
constexpr uint64_t bit(size_t i) { return uint64_t{1} << i; }

// Gives the fields that did not appear in an object their absent value or default; the first
// required one, in declaration order, is returned as missing.
std::optional<size_t> settle_object(const RecordInfo& info, void* obj, uint64_t seen) {
  // Built when the first field needs it and then shared by the later ones, so the factory runs at
  // most once per call, and not at all when no missing field relies on it.
  std::shared_ptr<const void> defaults;
  for (size_t i = 0; i < info.fields.size(); ++i) {
    if ((seen & bit(i)) != 0) continue;
    const FieldInfo& f = info.fields[i];
    switch (f.absent) {
      case Absent::Optional:
        // The target may hold a value from before the read, so a missing optional field has to be
        // cleared, not just left alone.
        f.reset(obj);
        break;
      case Absent::Default:
        if (f.from_record_default) {
          if (!defaults) defaults = info.defaults();
          f.copy(obj, defaults.get());
        } else {
          f.set_default(obj);
        }
        break;
      case Absent::Required:
        // Stops at once; earlier missing fields have already been given their values by now.
        return i;
    }
  }
  return std::nullopt;
}

// The same for the fields from `from` on, left off a positional array: only defaults fill in;
// the position of the first field without one is returned.
std::optional<size_t> settle_positional(const RecordInfo& info, void* obj, size_t from) {
  std::shared_ptr<const void> defaults;
  for (size_t i = from; i < info.fields.size(); ++i) {
    const FieldInfo& f = info.fields[i];
    // An Optional field stops the walk too, because in an array its null has to be written out.
    // The position found goes into the length error: with one element given, field 1 defaulted and
    // field 2 required, the result is 2, not 1.
    if (f.absent != Absent::Default) return i;
    if (f.from_record_default) {
      if (!defaults) defaults = info.defaults();
      f.copy(obj, defaults.get());
    } else {
      f.set_default(obj);
    }
  }
  return std::nullopt;
}

// Positional fields from a tree array, starting at element `offset`. Surplus elements are the
// value reader's "fewer elements in array", or inside a tagged enumeration the buffered
// content's "<m> elements in sequence".
template <class N>
Status read_record_array(typename N::Array& a, size_t offset, const RecordInfo& info, void* obj,
                         bool tagged_content) {
  const size_t n = info.fields.size();
  for (size_t i = 0; i < n; ++i) {
    if (offset + i >= a.size()) {
      if (auto missing = settle_positional(info, obj, i)) {
        return Error(length_error_text(*missing, info.length_text));
      }
      return {};
    }
    VEMRA_TRY(tree_reader_of<N>(info.fields[i])(a[offset + i], obj));
  }
  // The subtraction cannot wrap: the loop ends only once offset + n elements are present, and with
  // no fields the callers pass an offset no larger than the array.
  if (a.size() - offset > n) {
    if (tagged_content) {
      // Counts without the tag. For a two-field variant, a tag followed by three values has size 4
      // and offset 1, so the error reports 3 against "2 elements in sequence".
      return Error(length_error_text(a.size() - offset,
                                     std::to_string(n) + (n == 1 ? " element in sequence"
                                                                 : " elements in sequence")));
    }
    return Error(length_error_text(a.size(), kExpectFewerElements));
  }
  return {};
}

template <class W>
Status write_fields(W& w, const RecordInfo& info, const void* obj) {
  for (const FieldInfo& f : info.fields) {
    // An empty omit function tests false, so a field without an omit rule is always written.
    if (f.omit && f.omit(obj)) continue;
    w.key(f.key);
    VEMRA_TRY(writer_of<W>(f)(w, obj));
  }
  return {};
}

// The variant of a tagged enumeration, read from what was held beside the tag: an object of
// the other members, or the array elements after the tag.
Status read_tagged_content(Buffered& content, size_t offset, const EnumInfo& info, size_t i,
                           void* e) {
  // Must come before v.alt(e), which yields null unless e already holds variant i.
  info.select(e, i);
  const VariantInfo& v = info.variants[i];
  // Without a struct there are no fields to fill, so the held content is dropped and extra members
  // cause no error.
  if (v.kind != VariantKind::Struct) return {};
  if (content.is_array()) {
    return read_record_array<Buffered>(content.as_array(), offset, v.record, v.alt(e), true);
  }
  return engine::read_record_tree(content, v.record, v.alt(e));
}

}  // namespace

namespace engine {

// Accepts an object, with keys in any order, or an array in declaration order. The object path
// marks each field in a bit mask, which serves both to reject duplicates and to find what
// settle_object must fill in. begin_nested is matched by a closing call only when the container
// was read to its end; error returns inside it skip that.
template <class R>
Status read_record(R& r, const RecordInfo& info, void* obj) {
  const size_t n = info.fields.size();
  const int c = r.peek();
  if (c == '{') {
    VEMRA_TRY(r.begin_nested());
    uint64_t seen = 0;
    bool first = true;
    size_t hint = 0;
    for (;;) {
      bool has = false;
      std::string_view key;
      VEMRA_TRY(r.next_key(first, has, key));
      if (!has) break;
      const size_t i = info.find(key, hint);
      // An unknown key is ignored, but its value must still be consumed to bring the reader to the
      // next member. Such keys are not tracked, so repeating one is no error.
      if (i == n) {
        VEMRA_TRY(r.expect_colon());
        VEMRA_TRY(r.skip_value());
        continue;
      }
      if ((seen & bit(i)) != 0) return r.error(duplicate_field_text(info.fields[i].key));
      seen |= bit(i);
      hint = i + 1;
      VEMRA_TRY(r.expect_colon());
      VEMRA_TRY(reader_of<R>(info.fields[i])(r, obj));
    }
    r.end_nested();
    if (auto missing = settle_object(info, obj, seen)) {
      return r.error(missing_field_text(info.fields[*missing].key));
    }
    return {};
  }
  if (c == '[') {
    VEMRA_TRY(r.begin_nested());
    bool first = true;
    for (size_t i = 0; i < n; ++i) {
      bool has = false;
      VEMRA_TRY(r.next_element(first, has));
      // The array ended before field i. With three fields and [1, 2], i is 2 here, and the read
      // succeeds only if the third field has a default.
      if (!has) {
        r.end_nested();
        if (auto missing = settle_positional(info, obj, i)) {
          return r.error(length_error_text(*missing, info.length_text));
        }
        return {};
      }
      VEMRA_TRY(reader_of<R>(info.fields[i])(r, obj));
    }
    // All n fields are filled; how the array ends is left to end_positional, and its status
    // becomes the result.
    return r.end_positional();
  }
  return r.invalid_type(info.type_text);
}

// The tree counterpart of read_record, with the same rules for unknown, repeated and missing keys.
// Errors are plain Error values, as there is no reader to attach them to.
template <class N>
Status read_record_tree(N& v, const RecordInfo& info, void* obj) {
  if (v.is_object()) {
    const size_t n = info.fields.size();
    uint64_t seen = 0;
    size_t hint = 0;
    for (auto& [key, member] : v.as_object()) {
      const size_t i = info.find(key, hint);
      if (i == n) continue;
      if ((seen & bit(i)) != 0) return Error(duplicate_field_text(info.fields[i].key));
      seen |= bit(i);
      hint = i + 1;
      VEMRA_TRY(tree_reader_of<N>(info.fields[i])(member, obj));
    }
    if (auto missing = settle_object(info, obj, seen)) {
      return Error(missing_field_text(info.fields[*missing].key));
    }
    return {};
  }
  if (v.is_array()) return read_record_array<N>(v.as_array(), 0, info, obj, false);
  return tree_type_error(v, info.type_text);
}

// The braces are kept apart from write_fields so that write_tagged can put the same fields after a
// tag inside its own object.
template <class W>
Status write_record(W& w, const RecordInfo& info, const void* obj) {
  w.begin_object();
  VEMRA_TRY(write_fields(w, info, obj));
  w.end_object();
  return {};
}

// A unit variant may be given as a bare string or as an object holding null; newtype and struct
// variants need the one-member object {"Name": payload}. An unknown name is rejected before
// select, so e keeps its old value in that case.
template <class R>
Status read_enum(R& r, const EnumInfo& info, void* e) {
  const int c = r.peek();
  if (c == '"') {
    std::string_view name;
    VEMRA_TRY(r.read_string(name));
    const size_t i = info.find(name);
    if (i == info.variants.size()) return r.error(info.unknown_variant(name));
    switch (info.variants[i].kind) {
      case VariantKind::Unit:
        info.select(e, i);
        return {};
      case VariantKind::Newtype:
        return r.error(type_error_text(found_unit_variant(), kExpectNewtypeVariant));
      case VariantKind::Struct:
        return r.error(type_error_text(found_unit_variant(), kExpectStructVariant));
    }
    return {};
  }
  if (c == '{') {
    VEMRA_TRY(r.begin_nested());
    const int d = r.peek();
    if (d == '}') return r.error_at_peek(kExpectedValue);
    if (d == -1) return r.error_at_peek(kEofObject);
    if (d != '"') return r.error_at_peek(kKeyMustBeString);
    std::string_view name;
    VEMRA_TRY(r.read_string(name));
    const size_t i = info.find(name);
    if (i == info.variants.size()) return r.error(info.unknown_variant(name));
    VEMRA_TRY(r.expect_colon());
    // The payload readers write into the alternative that e holds, so the variant has to be
    // switched before any of them runs. If the payload then fails, e stays on the new variant.
    info.select(e, i);
    const VariantInfo& v = info.variants[i];
    switch (v.kind) {
      case VariantKind::Unit:
        VEMRA_TRY(r.read_null(kExpectUnit));
        break;
      case VariantKind::Newtype:
        VEMRA_TRY(reader_of<R>(v)(r, e));
        break;
      case VariantKind::Struct:
        VEMRA_TRY(read_record(r, v.record, v.alt(e)));
        break;
    }
    // One member only: a second one is no value this reader can take.
    const int z = r.peek();
    if (z == '}') {
      r.end_nested();
      return {};
    }
    if (z == -1) return r.error_at_peek(kEofObject);
    return r.error_at_peek(kExpectedValue);
  }
  if (c == -1) return r.error_at_peek(kEofValue);
  return r.error_at_peek(kExpectedValue);
}

// Follows the same forms as read_enum on a parsed tree.
template <class N>
Status read_enum_tree(N& v, const EnumInfo& info, void* e) {
  if (v.is_string()) {
    const std::string& name = v.as_string();
    const size_t i = info.find(name);
    if (i == info.variants.size()) return Error(info.unknown_variant(name));
    switch (info.variants[i].kind) {
      case VariantKind::Unit:
        info.select(e, i);
        return {};
      case VariantKind::Newtype:
        return Error(type_error_text(found_unit_variant(), kExpectNewtypeVariant));
      case VariantKind::Struct:
        return Error(type_error_text(found_unit_variant(), kExpectStructVariant));
    }
    return {};
  }
  if (v.is_object()) {
    auto& members = v.as_object();
    // This must precede begin(), which may not be dereferenced on an empty object.
    if (members.size() != 1) return Error(value_error_text(found_map(), kExpectSingleKeyMap));
    auto& [name, payload] = *members.begin();
    const size_t i = info.find(name);
    if (i == info.variants.size()) return Error(info.unknown_variant(name));
    info.select(e, i);
    const VariantInfo& var = info.variants[i];
    switch (var.kind) {
      case VariantKind::Unit:
        if (!payload.is_null()) return tree_type_error(payload, kExpectUnit);
        return {};
      case VariantKind::Newtype:
        return tree_reader_of<N>(var)(payload, e);
      case VariantKind::Struct:
        return read_record_tree(payload, var.record, var.alt(e));
    }
    return {};
  }
  return tree_type_error(v, kExpectStringOrMap);
}

// info.index(e) must be a valid table position. For unit_enum it is the enum's numeric value, so
// values have to run from 0 without gaps, in the order of the names.
template <class W>
Status write_enum(W& w, const EnumInfo& info, const void* e) {
  const VariantInfo& v = info.variants[info.index(e)];
  switch (v.kind) {
    case VariantKind::Unit:
      w.string_value(v.name);
      return {};
    case VariantKind::Newtype:
      w.begin_object();
      w.key(v.name);
      VEMRA_TRY(writer_of<W>(v)(w, e));
      w.end_object();
      return {};
    case VariantKind::Struct:
      w.begin_object();
      w.key(v.name);
      VEMRA_TRY(write_record(w, v.record, v.calt(e)));
      w.end_object();
      return {};
  }
  return {};
}

// The tag may come after members whose types depend on it, so the other members are buffered until
// the object closes. For {"a": 1, "type": "x"} with tag key "type", a is held, x picks the
// variant, and then a is read into it.
template <class R>
Status read_tagged(R& r, const EnumInfo& info, void* e) {
  const int c = r.peek();
  if (c == '{') {
    VEMRA_TRY(r.begin_nested());
    Buffered::Object rest;
    std::optional<size_t> tag;
    bool first = true;
    for (;;) {
      bool has = false;
      std::string_view key;
      VEMRA_TRY(r.next_key(first, has, key));
      if (!has) break;
      if (key == info.tag_key) {
        if (tag) return r.error(duplicate_field_text(info.tag_key));
        VEMRA_TRY(r.expect_colon());
        std::string_view name;
        VEMRA_TRY(r.read_string(name, kExpectVariantIdentifier));
        const size_t i = info.find(name);
        // Fails as soon as the tag is seen, without reading the remaining members.
        if (i == info.variants.size()) return r.error(info.unknown_variant(name));
        tag = i;
        continue;
      }
      // key is only a view, while the buffered member needs a name that outlives the reads that
      // follow.
      std::string owned(key);
      VEMRA_TRY(r.expect_colon());
      Buffered value;
      VEMRA_TRY(r.read_buffered(value));
      rest.append(std::move(owned), std::move(value));
    }
    r.end_nested();
    if (!tag) return r.error(missing_field_text(info.tag_key));
    Buffered content(std::move(rest));
    // Errors of the held members point at the closing brace.
    Status s = read_tagged_content(content, 0, info, *tag, e);
    if (!s.ok()) return r.error(s.error().message());
    return {};
  }
  if (c == '[') {
    VEMRA_TRY(r.begin_nested());
    bool first = true;
    bool has = false;
    VEMRA_TRY(r.next_element(first, has));
    if (!has) {
      r.end_nested();
      return r.error(missing_field_text(info.tag_key));
    }
    std::string_view name;
    VEMRA_TRY(r.read_string(name, kExpectVariantIdentifier));
    const size_t i = info.find(name);
    if (i == info.variants.size()) return r.error(info.unknown_variant(name));
    // Holds the elements after the tag, so the content is read from offset 0; read_tagged_tree
    // keeps the tag in its array and uses offset 1 instead.
    Buffered::Array rest;
    for (;;) {
      VEMRA_TRY(r.next_element(first, has));
      if (!has) break;
      VEMRA_TRY(r.read_buffered(rest.emplace_back()));
    }
    r.end_nested();
    Buffered content(std::move(rest));
    Status s = read_tagged_content(content, 0, info, i, e);
    if (!s.ok()) return r.error(s.error().message());
    return {};
  }
  return r.invalid_type(info.tagged_text);
}

namespace {

// The variant named by a tag value: a string, or in a buffered tree also the variant index.
template <class N>
Result<size_t> tag_variant(const N& tag, const EnumInfo& info) {
  if (tag.is_string()) {
    const size_t i = info.find(tag.as_string());
    if (i == info.variants.size()) return Error(info.unknown_variant(tag.as_string()));
    return i;
  }
  // Numeric tags are accepted for Buffered alone; in a Value a number falls through to the type
  // error.
  if constexpr (std::is_same_v<N, Buffered>) {
    if (tag.is_u64()) {
      // The range is checked on the full 64-bit number before the cast. With three variants, 2 is
      // accepted and 3 gives "variant index 0 <= i < 3".
      if (tag.as_u64() < info.variants.size()) return static_cast<size_t>(tag.as_u64());
      return Error(value_error_text(found_unsigned(tag.as_u64()),
                                    "variant index 0 <= i < " + std::to_string(info.variants.size())));
    }
  }
  return tree_type_error(tag, kExpectVariantIdentifier);
}

}  // namespace

// The whole tree is at hand, so the tag is looked up first and the fields are read straight from
// v, with no separate buffer as in read_tagged.
template <class N>
Status read_tagged_tree(N& v, const EnumInfo& info, void* e) {
  if (v.is_object()) {
    const N* tag = nullptr;
    for (const auto& [key, member] : v.as_object()) {
      // The search goes on after a match, since a second tag member must be reported as a
      // duplicate.
      if (key != info.tag_key) continue;
      if (tag != nullptr) return Error(duplicate_field_text(info.tag_key));
      tag = &member;
    }
    if (tag == nullptr) return Error(missing_field_text(info.tag_key));
    VEMRA_TRY_ASSIGN(const size_t i, tag_variant(*tag, info));
    info.select(e, i);
    const VariantInfo& var = info.variants[i];
    if (var.kind != VariantKind::Struct) return {};
    // The tag member is no field of the variant, so the record rules pass over it.
    return read_record_tree(v, var.record, var.alt(e));
  }
  if (v.is_array()) {
    auto& a = v.as_array();
    if (a.empty()) return Error(missing_field_text(info.tag_key));
    VEMRA_TRY_ASSIGN(const size_t i, tag_variant(a[0], info));
    info.select(e, i);
    const VariantInfo& var = info.variants[i];
    if (var.kind != VariantKind::Struct) return {};
    return read_record_array<N>(a, 1, var.record, var.alt(e), true);
  }
  return tree_type_error(v, info.tagged_text);
}

// Writes the tag first and the fields beside it in the same object. It uses v.tag, which with_tag
// can make different from v.name; a unit variant gives an object with just the tag.
template <class W>
Status write_tagged(W& w, const EnumInfo& info, const void* e) {
  const VariantInfo& v = info.variants[info.index(e)];
  w.begin_object();
  w.key(info.tag_key);
  w.string_value(v.tag);
  if (v.kind == VariantKind::Struct) VEMRA_TRY(write_fields(w, v.record, v.calt(e)));
  w.end_object();
  return {};
}

// The header only declares these templates, so each supported reader, tree and writer type must be
// instantiated here or its users fail to link. A new type also needs its branch in the selectors
// at the top.
template Status read_record(TextReader&, const RecordInfo&, void*);
template Status read_record(BytesReader&, const RecordInfo&, void*);
template Status read_record_tree(Value&, const RecordInfo&, void*);
template Status read_record_tree(Buffered&, const RecordInfo&, void*);
template Status write_record(CompactWriter&, const RecordInfo&, const void*);
template Status write_record(PrettyWriter&, const RecordInfo&, const void*);
template Status write_record(ValueWriter&, const RecordInfo&, const void*);
template Status read_enum(TextReader&, const EnumInfo&, void*);
template Status read_enum(BytesReader&, const EnumInfo&, void*);
template Status read_enum_tree(Value&, const EnumInfo&, void*);
template Status read_enum_tree(Buffered&, const EnumInfo&, void*);
template Status write_enum(CompactWriter&, const EnumInfo&, const void*);
template Status write_enum(PrettyWriter&, const EnumInfo&, const void*);
template Status write_enum(ValueWriter&, const EnumInfo&, const void*);
template Status read_tagged(TextReader&, const EnumInfo&, void*);
template Status read_tagged(BytesReader&, const EnumInfo&, void*);
template Status read_tagged_tree(Value&, const EnumInfo&, void*);
template Status read_tagged_tree(Buffered&, const EnumInfo&, void*);
template Status write_tagged(CompactWriter&, const EnumInfo&, const void*);
template Status write_tagged(PrettyWriter&, const EnumInfo&, const void*);
template Status write_tagged(ValueWriter&, const EnumInfo&, const void*);

}  // namespace engine

}  // namespace vemra::json
