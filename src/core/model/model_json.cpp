/*
 * Maps the model's types to their JSON forms. Each json_descriptor overload builds one static
 * table of names and member pointers on its first call and returns that same table afterwards; the
 * codecs take the shape of a value from it, so the names and their order are part of the stored
 * format. AppSource has no table of its own and passes through a temporary variant on the way in
 * and out. The functions after the tables read one value from a reader or a parsed tree, or write
 * results and repair the text just written.
 */
#include "core/model/model_json.h"

#include "core/model/utf8.h"

namespace vemra {
namespace {

using json::field;

// AppSource is a kind and a text in memory; in JSON it is an ordinary enumeration of eight unit
// variants and one that carries the text.
template <std::size_t N>
struct SourceUnit {};
// Comes after the eight unit types, so it has index 8 in the variant; from_variant looks for it
// before it treats an index as a kind.
struct SourceCustom {
  std::string text;
};
using AppSourceVariant = std::variant<SourceUnit<0>, SourceUnit<1>, SourceUnit<2>, SourceUnit<3>, SourceUnit<4>,
                                      SourceUnit<5>, SourceUnit<6>, SourceUnit<7>, SourceCustom>;

// A unit entry names no type, so only its position ties it to an alternative: kAppSourceNames[3]
// belongs to SourceUnit<3>. Reordering either list alone would change the meaning of stored files.
const json::EnumDesc<AppSourceVariant>& json_descriptor(json::Tag<AppSourceVariant>) {
  static const auto d = json::variant_enum<AppSourceVariant>(
      "AppSource", json::unit(kAppSourceNames[0]), json::unit(kAppSourceNames[1]), json::unit(kAppSourceNames[2]),
      json::unit(kAppSourceNames[3]), json::unit(kAppSourceNames[4]), json::unit(kAppSourceNames[5]),
      json::unit(kAppSourceNames[6]), json::unit(kAppSourceNames[7]), json::newtype<&SourceCustom::text>("Custom"));
  return d;
}

template <std::size_t... I>
AppSourceVariant unit_source(std::size_t i, std::index_sequence<I...>) {
  // A default variant holds alternative 0, so that is also the result when i matches nothing in
  // the sequence.
  AppSourceVariant v;
  ((i == I ? (void)v.emplace<I>() : (void)0), ...);
  return v;
}

// The kind's number is used directly as the variant index, so the kinds other than Custom must be
// numbered 0 to 7 in the order of kAppSourceNames. Custom is handled first because it alone
// carries its text across.
AppSourceVariant to_variant(const AppSource& s) {
  if (s.kind == AppSourceKind::Custom) return SourceCustom{s.text};
  return unit_source(static_cast<std::size_t>(s.kind), std::make_index_sequence<8>());
}

// The reverse of to_variant: a unit alternative's index is cast straight back, so index 2 gives
// the kind numbered 2. The text of a custom source is moved out, which leaves the variant fit only
// to be discarded.
AppSource from_variant(AppSourceVariant&& v) {
  if (auto* custom = std::get_if<SourceCustom>(&v)) return AppSource::custom(std::move(custom->text));
  return AppSource(static_cast<AppSourceKind>(v.index()));
}

}  // namespace

// ---- enumerations ----

const json::EnumDesc<ResultCategory>& json_descriptor(json::Tag<ResultCategory>) {
  // The names are picked from the shared table one by one, so a name added to kResultCategoryNames
  // reaches JSON only once it is listed here too.
  static const auto d = json::unit_enum<ResultCategory>(
      "ResultCategory", {kResultCategoryNames[0], kResultCategoryNames[1], kResultCategoryNames[2],
                         kResultCategoryNames[3], kResultCategoryNames[4], kResultCategoryNames[5],
                         kResultCategoryNames[6], kResultCategoryNames[7], kResultCategoryNames[8],
                         kResultCategoryNames[9], kResultCategoryNames[10], kResultCategoryNames[11]});
  return d;
}

const json::EnumDesc<ResultVisibility>& json_descriptor(json::Tag<ResultVisibility>) {
  static const auto d =
      json::unit_enum<ResultVisibility>("ResultVisibility", {kResultVisibilityNames[0], kResultVisibilityNames[1]});
  return d;
}

const json::EnumDesc<DiscoverySource>& json_descriptor(json::Tag<DiscoverySource>) {
  static const auto d = json::unit_enum<DiscoverySource>(
      "DiscoverySource", {kDiscoverySourceNames[0], kDiscoverySourceNames[1], kDiscoverySourceNames[2],
                          kDiscoverySourceNames[3], kDiscoverySourceNames[4], kDiscoverySourceNames[5],
                          kDiscoverySourceNames[6]});
  return d;
}

// ---- icons ----

const json::EnumDesc<IconSpec::Value>& json_descriptor(json::Tag<IconSpec::Value>) {
  // A newtype alternative is its name around the bare value, as in {"Named": "x"}. SystemIndexed
  // has two members to store and therefore uses an object with named fields. Calculator is tied to
  // its alternative by coming first.
  static const auto d = json::variant_enum<IconSpec::Value>(
      "IconSpec", json::unit("Calculator"), json::newtype<&IconSpec::Resource::path>("Resource"),
      json::newtype<&IconSpec::System::path>("System"),
      json::struct_variant("SystemIndexed", field<&IconSpec::SystemIndexed::path>("path"),
                           field<&IconSpec::SystemIndexed::index>("index")),
      json::newtype<&IconSpec::DefaultOpen::path>("DefaultOpen"), json::newtype<&IconSpec::Named::id>("Named"),
      json::newtype<&IconSpec::Remote::url>("Remote"));
  return d;
}

// The kind sits beside the data under "type", in its lower-case tag: {"type": "file", "path":
// "..."}. The order counts as well, because a buffered tree may give the variant index as the tag;
// index 2 means System.
const json::TaggedDesc<IconRef::Value>& json_descriptor(json::Tag<IconRef::Value>) {
  static const auto d = json::tagged_enum<IconRef::Value>(
      "IconRef", "type",
      json::struct_variant("Resource", field<&IconRef::Resource::path>("path")).with_tag("resource"),
      json::struct_variant("File", field<&IconRef::File::path>("path")).with_tag("file"),
      json::struct_variant("System", field<&IconRef::System::target>("target")).with_tag("system"),
      json::struct_variant("Named", field<&IconRef::Named::id>("id")).with_tag("named"),
      json::struct_variant("Remote", field<&IconRef::Remote::url>("url")).with_tag("remote"));
  return d;
}

// ---- metadata and launch entries ----

const json::RecordDesc<SearchMetadata>& json_descriptor(json::Tag<SearchMetadata>) {
  // Each list is optional on its own: it may be missing on reading and is left out on writing when
  // empty. Metadata with keywords alone is therefore written with that single member.
  static const auto d = json::record<SearchMetadata>(
      "SearchMetadata", field<&SearchMetadata::keywords>("keywords").defaulted().omit_when_empty(),
      field<&SearchMetadata::context>("context").defaulted().omit_when_empty(),
      field<&SearchMetadata::technical>("technical").defaulted().omit_when_empty());
  return d;
}

const json::RecordDesc<PackageMetadata>& json_descriptor(json::Tag<PackageMetadata>) {
  // Unlike the lists of SearchMetadata, these fields are not marked to be omitted when empty, so
  // an absent value still keeps its place in the record.
  static const auto d = json::record<PackageMetadata>(
      "PackageMetadata", field<&PackageMetadata::full_name>("full_name"),
      field<&PackageMetadata::install_location>("install_location"),
      field<&PackageMetadata::identity_name>("identity_name"));
  return d;
}

const json::RecordDesc<LaunchEntry>& json_descriptor(json::Tag<LaunchEntry>) {
  // The positional form knows a field only by its place, so this order must not change. The icon
  // can be left off there because it is last: no later field shifts into its place.
  static const auto d = json::record<LaunchEntry>(
      "LaunchEntry", field<&LaunchEntry::source>("source"), field<&LaunchEntry::path>("path"),
      field<&LaunchEntry::target>("target"), field<&LaunchEntry::arguments>("arguments"),
      field<&LaunchEntry::working_directory>("working_directory"),
      // The icon may be left off in the positional form too, and is not written when absent.
      field<&LaunchEntry::icon>("icon").defaulted().omit_when_empty());
  return d;
}

// ---- actions ----

const json::EnumDesc<ContextMenuBehavior::Value>& json_descriptor(json::Tag<ContextMenuBehavior::Value>) {
  using B = ContextMenuBehavior;
  // Input without as_admin is accepted and takes the default. The field is not marked
  // omit_when_empty, so it is still written each time.
  static const auto d = json::variant_enum<B::Value>(
      "ContextMenuBehavior", json::struct_variant("CopyText", field<&B::CopyText::text>("text")),
      json::struct_variant("OpenUrl", field<&B::OpenUrl::url>("url")),
      json::struct_variant("Launch", field<&B::Launch::entry>("entry"),
                           field<&B::Launch::as_admin>("as_admin").defaulted()),
      json::struct_variant("Plugin", field<&B::Plugin::plugin_id>("plugin_id"),
                           field<&B::Plugin::action_id>("action_id")));
  return d;
}

const json::RecordDesc<ContextMenuAction>& json_descriptor(json::Tag<ContextMenuAction>) {
  // The behavior field goes through the wrapped codec, which hands its value member to the
  // variant's table. The JSON therefore shows the variant directly, with no extra "value" level.
  static const auto d = json::record<ContextMenuAction>(
      "ContextMenuAction", field<&ContextMenuAction::id>("id"), field<&ContextMenuAction::title>("title"),
      field<&ContextMenuAction::subtitle>("subtitle"), field<&ContextMenuAction::icon>("icon"),
      field<&ContextMenuAction::behavior>("behavior"));
  return d;
}

const json::EnumDesc<Action::Value>& json_descriptor(json::Tag<Action::Value>) {
  // Launch is a newtype here, so the entry follows the name directly: {"Launch": {...}}. The
  // Launch of ContextMenuBehavior keeps its entry under "entry" because as_admin stands beside it,
  // so the two forms cannot be exchanged.
  static const auto d = json::variant_enum<Action::Value>(
      "Action", json::struct_variant("EnterSearchEngine", field<&Action::EnterSearchEngine::prefix>("prefix")),
      json::newtype<&Action::Launch::entry>("Launch"),
      json::struct_variant("SwitchWindow", field<&Action::SwitchWindow::hwnd>("hwnd"),
                           field<&Action::SwitchWindow::process_id>("process_id")),
      json::struct_variant("Plugin", field<&Action::Plugin::plugin_id>("plugin_id"),
                           field<&Action::Plugin::action_id>("action_id"), field<&Action::Plugin::icon>("icon")),
      json::unit("OpenDetail"),
      json::struct_variant("UpdateSession", field<&Action::UpdateSession::updates>("updates")),
      json::newtype<&Action::ContextMenu::action>("ContextMenu"));
  return d;
}

// ---- detail views ----

const json::EnumDesc<DetailBlock::Value>& detail_block::json_descriptor(json::Tag<DetailBlock::Value>) {
  using B = DetailBlock;
  // Separator has no member pointer to identify it, so it must stand at the same position here as
  // in the variant, after Error. The field names may repeat between blocks, as "color" and
  // "copyable" do, since the block's name is what selects the alternative.
  static const auto d = json::variant_enum<B::Value>(
      "DetailBlock",
      json::struct_variant("Text", field<&B::Text::text>("text"), field<&B::Text::color>("color"),
                           field<&B::Text::copyable>("copyable")),
      json::struct_variant("Metric", field<&B::Metric::label>("label"), field<&B::Metric::value>("value"),
                           field<&B::Metric::color>("color")),
      json::struct_variant("Icon", field<&B::Icon::glyph>("glyph"), field<&B::Icon::color>("color"),
                           field<&B::Icon::icon>("icon")),
      json::struct_variant("Weather", field<&B::Weather::value>("value")),
      json::struct_variant("Markdown", field<&B::Markdown::markdown>("markdown"), field<&B::Markdown::color>("color"),
                           field<&B::Markdown::copyable>("copyable")),
      json::struct_variant("Image", field<&B::Image::source>("source"), field<&B::Image::alt>("alt")),
      json::struct_variant("Code", field<&B::Code::language>("language"), field<&B::Code::code>("code")),
      json::struct_variant("Table", field<&B::Table::columns>("columns"), field<&B::Table::rows>("rows")),
      json::struct_variant("Link", field<&B::Link::label>("label"), field<&B::Link::url>("url")),
      json::struct_variant("Loading", field<&B::Loading::message>("message")),
      json::struct_variant("Error", field<&B::Error::message>("message"),
                           field<&B::Error::retry_action>("retry_action")),
      json::unit("Separator"));
  return d;
}

const json::RecordDesc<DetailAction>& json_descriptor(json::Tag<DetailAction>) {
  static const auto d = json::record<DetailAction>("DetailAction", field<&DetailAction::id>("id"),
                                                   field<&DetailAction::title>("title"),
                                                   field<&DetailAction::icon>("icon"));
  return d;
}

const json::RecordDesc<DetailView>& json_descriptor(json::Tag<DetailView>) {
  // The blocks and actions are coded element by element through the tables above, so a changed
  // field there changes the stored form of a view, and of each search result that carries one.
  static const auto d = json::record<DetailView>(
      "DetailView", field<&DetailView::title>("title"), field<&DetailView::subtitle>("subtitle"),
      field<&DetailView::blocks>("blocks"), field<&DetailView::actions>("actions"),
      field<&DetailView::source>("source"), field<&DetailView::preferred_width>("preferred_width"),
      field<&DetailView::scrollable>("scrollable"));
  return d;
}

// ---- search result ----

const json::RecordDesc<SearchResult>& json_descriptor(json::Tag<SearchResult>) {
  using R = SearchResult;
  // A record without allow_favorite reads as true, so a missing field does not take the right to
  // be a favorite away from the result; a plain default would give false. Metadata may also be
  // missing, and is not written when it holds nothing.
  static const auto d = json::record<R>(
      "SearchResult", field<&R::id>("id"), field<&R::identity>("identity"), field<&R::title>("title"),
      field<&R::category>("category"), field<&R::aliases>("aliases"),
      field<&R::metadata>("metadata").defaulted().omit_when_empty(), field<&R::location>("location"),
      field<&R::launch_target>("launch_target"), field<&R::launch_arguments>("launch_arguments"),
      field<&R::launch_working_directory>("launch_working_directory"), field<&R::source>("source"),
      field<&R::sources>("sources"), field<&R::launch_entries>("launch_entries"), field<&R::actions>("actions"),
      field<&R::detail>("detail"), field<&R::description>("description"),
      field<&R::app_user_model_id>("app_user_model_id"), field<&R::package_family_name>("package_family_name"),
      field<&R::package_metadata>("package_metadata"), field<&R::icon>("icon"),
      field<&R::ranking_bias>("ranking_bias"), field<&R::allow_favorite>("allow_favorite").default_value(true),
      field<&R::visibility>("visibility"));
  return d;
}

// ---- operations ----

Result<std::optional<IconSpec>> deserialize_icon_spec_text(json::TextReader& r) {
  // The value is built in a local, so a failed read returns only its error and whatever was filled
  // in so far is dropped.
  std::optional<IconSpec> out;
  VEMRA_TRY(json::read(r, out));
  return out;
}
Result<std::optional<IconSpec>> deserialize_icon_spec_bytes(json::BytesReader& r) {
  // Both readers work from the same table, so a changed field takes effect for text and bytes
  // together.
  std::optional<IconSpec> out;
  VEMRA_TRY(json::read(r, out));
  return out;
}
Result<SearchResult> deserialize_search_result_text(json::TextReader& r) {
  SearchResult out;
  VEMRA_TRY(json::read(r, out));
  return out;
}
Result<SearchResult> deserialize_search_result_bytes(json::BytesReader& r) {
  SearchResult out;
  VEMRA_TRY(json::read(r, out));
  return out;
}
Result<std::optional<DetailView>> deserialize_detail_view_text(json::TextReader& r) {
  // Null gives an empty optional, which lets the caller tell a result without a detail view from a
  // failed read, which comes back as an error.
  std::optional<DetailView> out;
  VEMRA_TRY(json::read(r, out));
  return out;
}
Result<std::optional<DetailView>> deserialize_detail_view_bytes(json::BytesReader& r) {
  std::optional<DetailView> out;
  VEMRA_TRY(json::read(r, out));
  return out;
}

// Texts from outside (window titles, file contents, plugin output) may hold bytes that are not
// UTF-8; written as they are, they would make the whole file unreadable at the next start.
Status serialize_search_results_compact(json::CompactWriter& w, std::span<const SearchResult> run) {
  for (const SearchResult& result : run) {
    // An offset and not a pointer, because the buffer may move as it grows. It is taken anew for
    // each record, so the repair starts at this record: with 500 bytes already in the buffer, from
    // is 500 and the earlier records are not gone over again.
    const std::size_t from = w.buffer().size();
    // The status is held back until the repair has run, so that text written before a failure is
    // repaired too.
    const Status s = json::write(w, result);
    repair_written_text(w.buffer(), from);
    VEMRA_TRY(s);
  }
  return {};
}
Status serialize_search_result_pretty(json::PrettyWriter& w, const SearchResult& result) {
  // Limits the repair to this result, leaving alone what the caller has already put in the buffer.
  const std::size_t from = w.buffer().size();
  const Status s = json::write(w, result);
  repair_written_text(w.buffer(), from);
  return s;
}
Status serialize_detail_view_pretty(json::PrettyWriter& w, const DetailView& view) { return json::write(w, view); }

Result<std::optional<IconRef>> deserialize_icon_ref_text(json::TextReader& r) {
  std::optional<IconRef> out;
  VEMRA_TRY(json::read(r, out));
  return out;
}
// The value is already parsed, so it goes through from_tree and not through a reader. It is taken
// by value because from_tree needs an lvalue that it is free to alter.
Result<std::optional<IconRef>> icon_ref_from_value(json::Value v) {
  std::optional<IconRef> out;
  VEMRA_TRY(json::Codec<std::optional<IconRef>>::from_tree(v, out));
  return out;
}
// Reads into a plain IconRef and not an optional, so null does not stand for "no icon" here.
Result<IconRef> icon_ref_from_content(json::Buffered v) {
  IconRef out;
  VEMRA_TRY(json::Codec<IconRef>::from_tree(v, out));
  return out;
}

}  // namespace vemra

// ---- AppSource ----

namespace vemra::json {

// Converts only after the variant was read in full, so out keeps its earlier value on failure.
template <class R>
Status Codec<vemra::AppSource>::read(R& r, vemra::AppSource& out) {
  vemra::AppSourceVariant v;
  VEMRA_TRY(json::read(r, v));
  out = vemra::from_variant(std::move(v));
  return {};
}
// The counterpart of read for a parsed tree, with the same promise that a failure leaves out
// untouched.
template <class N>
Status Codec<vemra::AppSource>::from_tree(N& tree, vemra::AppSource& out) {
  vemra::AppSourceVariant v;
  VEMRA_TRY(Codec<vemra::AppSourceVariant>::from_tree(tree, v));
  out = vemra::from_variant(std::move(v));
  return {};
}
// The temporary variant holds a copy of a custom source's text and lives until the write has
// returned.
template <class W>
Status Codec<vemra::AppSource>::write(W& w, const vemra::AppSource& v) {
  return json::write(w, vemra::to_variant(v));
}

// The bodies above are visible only in this source file, and they rely on a variant type from its
// unnamed namespace. Each reader, tree and writer type used elsewhere therefore needs its line
// here, or the link fails; a new writer type means one more.
template Status Codec<vemra::AppSource>::read(TextReader&, vemra::AppSource&);
template Status Codec<vemra::AppSource>::read(BytesReader&, vemra::AppSource&);
template Status Codec<vemra::AppSource>::from_tree(Value&, vemra::AppSource&);
template Status Codec<vemra::AppSource>::from_tree(Buffered&, vemra::AppSource&);
template Status Codec<vemra::AppSource>::write(CompactWriter&, const vemra::AppSource&);
template Status Codec<vemra::AppSource>::write(PrettyWriter&, const vemra::AppSource&);
template Status Codec<vemra::AppSource>::write(ValueWriter&, const vemra::AppSource&);

}  // namespace vemra::json
