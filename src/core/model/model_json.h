// JSON forms of the search item model. Including this header makes every record of the model a
// JSON field kind (json::read_text<SearchResult>, json::write_pretty(entry, out), a field of
// another record ...). The stored forms are fixed: the history file and the index cache of
// earlier runs must keep reading.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/action.h"
#include "core/model/detail.h"
#include "core/model/enums.h"
#include "core/model/icon.h"
#include "core/model/launch_entry.h"
#include "core/model/path.h"
#include "core/model/search_result.h"
#include "utils/json/json.h"

namespace vemra {

// Descriptors of the records and enumerations (found by json::Codec through ADL).
const json::EnumDesc<ResultCategory>& json_descriptor(json::Tag<ResultCategory>);
const json::EnumDesc<ResultVisibility>& json_descriptor(json::Tag<ResultVisibility>);
const json::EnumDesc<DiscoverySource>& json_descriptor(json::Tag<DiscoverySource>);
const json::EnumDesc<IconSpec::Value>& json_descriptor(json::Tag<IconSpec::Value>);
const json::TaggedDesc<IconRef::Value>& json_descriptor(json::Tag<IconRef::Value>);
const json::RecordDesc<SearchMetadata>& json_descriptor(json::Tag<SearchMetadata>);
const json::RecordDesc<PackageMetadata>& json_descriptor(json::Tag<PackageMetadata>);
const json::RecordDesc<LaunchEntry>& json_descriptor(json::Tag<LaunchEntry>);
const json::EnumDesc<ContextMenuBehavior::Value>& json_descriptor(json::Tag<ContextMenuBehavior::Value>);
const json::RecordDesc<ContextMenuAction>& json_descriptor(json::Tag<ContextMenuAction>);
const json::EnumDesc<Action::Value>& json_descriptor(json::Tag<Action::Value>);
const json::RecordDesc<DetailAction>& json_descriptor(json::Tag<DetailAction>);
const json::RecordDesc<DetailView>& json_descriptor(json::Tag<DetailView>);
const json::RecordDesc<SearchResult>& json_descriptor(json::Tag<SearchResult>);
namespace detail_block {
// Beside the kinds, where lookup of the variant finds it.
const json::EnumDesc<DetailBlock::Value>& json_descriptor(json::Tag<DetailBlock::Value>);
}  // namespace detail_block

namespace model_json {

// The records that hold their enumeration in a `value` member read and write as that variant.
template <class T>
struct WrappedVariantCodec {
  using V = typename T::Value;
  template <class R>
  static Status read(R& r, T& out) { return json::Codec<V>::read(r, out.value); }
  template <class N>
  static Status from_tree(N& v, T& out) { return json::Codec<V>::from_tree(v, out.value); }
  template <class W>
  static Status write(W& w, const T& v) { return json::Codec<V>::write(w, v.value); }
};

}  // namespace model_json
}  // namespace vemra

namespace vemra::json {

// A path of the model: a JSON string ("path string"); written only when it is valid UTF-8.
template <>
struct Codec<vemra::Path> {
  template <class R>
  static Status read(R& r, vemra::Path& out) {
    std::filesystem::path p;
    VEMRA_TRY(Codec<std::filesystem::path>::read(r, p));
    out = vemra::Path(std::move(p));
    return {};
  }
  template <class N>
  static Status from_tree(N& v, vemra::Path& out) {
    std::filesystem::path p;
    VEMRA_TRY(Codec<std::filesystem::path>::from_tree(v, p));
    out = vemra::Path(std::move(p));
    return {};
  }
  template <class W>
  static Status write(W& w, const vemra::Path& v) { return Codec<std::filesystem::path>::write(w, v.fs()); }
};

// The shared path of a System icon.
template <>
struct Codec<std::shared_ptr<const vemra::Path>> {
  template <class R>
  static Status read(R& r, std::shared_ptr<const vemra::Path>& out) {
    vemra::Path p;
    VEMRA_TRY(Codec<vemra::Path>::read(r, p));
    out = std::make_shared<const vemra::Path>(std::move(p));
    return {};
  }
  template <class N>
  static Status from_tree(N& v, std::shared_ptr<const vemra::Path>& out) {
    vemra::Path p;
    VEMRA_TRY(Codec<vemra::Path>::from_tree(v, p));
    out = std::make_shared<const vemra::Path>(std::move(p));
    return {};
  }
  template <class W>
  static Status write(W& w, const std::shared_ptr<const vemra::Path>& v) {
    static const vemra::Path kEmpty;
    return Codec<vemra::Path>::write(w, v ? *v : kEmpty);
  }
};

// AppSource: eight names, or {"Custom": "<text>"}.
template <>
struct Codec<vemra::AppSource> {
  template <class R>
  static Status read(R& r, vemra::AppSource& out);
  template <class N>
  static Status from_tree(N& v, vemra::AppSource& out);
  template <class W>
  static Status write(W& w, const vemra::AppSource& v);
};

template <>
struct Codec<vemra::IconSpec> : vemra::model_json::WrappedVariantCodec<vemra::IconSpec> {};
template <>
struct Codec<vemra::IconRef> : vemra::model_json::WrappedVariantCodec<vemra::IconRef> {};
template <>
struct Codec<vemra::ContextMenuBehavior> : vemra::model_json::WrappedVariantCodec<vemra::ContextMenuBehavior> {};
template <>
struct Codec<vemra::Action> : vemra::model_json::WrappedVariantCodec<vemra::Action> {};
template <>
struct Codec<vemra::DetailBlock> : vemra::model_json::WrappedVariantCodec<vemra::DetailBlock> {};

}  // namespace vemra::json

namespace vemra {

// ---- the named operations of the stored forms ----

// One value at the reader's position. The icon readers give no icon for null.
Result<std::optional<IconSpec>> deserialize_icon_spec_text(json::TextReader& r);
Result<std::optional<IconSpec>> deserialize_icon_spec_bytes(json::BytesReader& r);
Result<SearchResult> deserialize_search_result_text(json::TextReader& r);
Result<SearchResult> deserialize_search_result_bytes(json::BytesReader& r);
Result<std::optional<DetailView>> deserialize_detail_view_text(json::TextReader& r);
Result<std::optional<DetailView>> deserialize_detail_view_bytes(json::BytesReader& r);

// Writes the records of a run as elements of the array the caller has opened; stops at the
// first failure (a path that is not valid UTF-8), leaving the records before it written.
Status serialize_search_results_compact(json::CompactWriter& w, std::span<const SearchResult> run);
// The pretty form of one result at the writer's position.
Status serialize_search_result_pretty(json::PrettyWriter& w, const SearchResult& result);
Status serialize_detail_view_pretty(json::PrettyWriter& w, const DetailView& view);

// Plugin icon references: from manifest text, from a reply value, from a buffered tree built by
// an enclosing tagged record (which also accepts the variant index 0..4 as the tag).
Result<std::optional<IconRef>> deserialize_icon_ref_text(json::TextReader& r);
Result<std::optional<IconRef>> icon_ref_from_value(json::Value v);
Result<IconRef> icon_ref_from_content(json::Buffered v);

}  // namespace vemra
