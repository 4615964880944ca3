// Vemra's JSON layer: the one way records reach files, plugins and users as JSON.
//
// Readers: TextReader (text known to be UTF-8), BytesReader (raw bytes; kept texts are checked
// for UTF-8), and the value reader (a parsed `Value`, taken over). Writers: CompactWriter,
// PrettyWriter (two blanks per level), ValueWriter (builds a `Value`). Errors are vemra::Error
// values whose message is the exact text, e.g. "missing field `title` at line 3 column 1";
// the value reader's errors carry no position.
//
// ---- Declaring a record (once; a few lines) --------------------------------------------------
//
//   // header, next to the struct (same namespace):
//   struct LaunchEntry {
//     AppSource source;
//     std::filesystem::path path;
//     std::string arguments;
//     std::optional<std::filesystem::path> working_directory;
//     std::optional<IconSpec> icon;
//     bool operator==(const LaunchEntry&) const = default;
//   };
//   const json::RecordDesc<LaunchEntry>& json_descriptor(json::Tag<LaunchEntry>);
//
//   // .cpp: fields in declaration order (= written order = positional order):
//   const json::RecordDesc<LaunchEntry>& json_descriptor(json::Tag<LaunchEntry>) {
//     using json::field;
//     static const auto d = json::record<LaunchEntry>("LaunchEntry",
//         field<&LaunchEntry::source>("source"),
//         field<&LaunchEntry::path>("path"),
//         field<&LaunchEntry::arguments>("arguments").defaulted(),      // missing -> ""
//         field<&LaunchEntry::working_directory>("working_directory"),  // optional: missing/null
//         field<&LaunchEntry::icon>("icon").omit_when_empty());         // key left out if absent
//     return d;
//   }
//
// Field rules: a std::optional member is optional (missing or null -> absent; in the
// positional form it must still be given), every other member required ("missing field `k`")
// unless `.default_value(v)` / `.defaulted()`. `.required()` makes an optional member required.
// `.omit_when_empty()` / `.omit_when(pred)` leave the key out when writing. A field with a
// special rule names its codec: `field<&S::history_limit, json::CountCodec>("history_limit")`
// or a codec of its own (see codec.h). `json::record<T>(...).all_default(&default_config)`
// makes every required field take its value from one default instance when missing.
// Texts derive from the name: "struct LaunchEntry", "struct LaunchEntry with 5 elements".
//
// ---- Declaring an enumeration ---------------------------------------------------------------
//
//   enum class ResultVisibility : uint8_t { Always, EmptyQueryOnly };
//   const json::EnumDesc<ResultVisibility>& json_descriptor(json::Tag<ResultVisibility>) {
//     static const auto d = json::unit_enum<ResultVisibility>("ResultVisibility",
//                                                             {"Always", "EmptyQueryOnly"});
//     return d;
//   }
//
//   // With data: a std::variant (or a struct deriving from one), one spec per alternative:
//   struct OpenDetail {};                         // unit
//   struct SwitchWindow { uint64_t hwnd; uint32_t process_id; };
//   using Action = std::variant<EnterSearchEngine, LaunchEntry, SwitchWindow, PluginAction,
//                               OpenDetail, UpdateSession, ContextMenuAction>;
//   ... json::variant_enum<Action>("Action",
//         json::struct_variant("EnterSearchEngine", field<&EnterSearchEngine::prefix>("prefix")),
//         json::newtype("Launch"),                 // the alternative itself is the value
//         json::struct_variant("SwitchWindow", field<&SwitchWindow::hwnd>("hwnd"),
//                              field<&SwitchWindow::process_id>("process_id")),
//         ...,
//         json::unit("OpenDetail"), ...);
//   // json::newtype<&Resource::path>("Resource") carries one member of the alternative.
//   Written: "OpenDetail", {"Launch":{...}}, {"SwitchWindow":{"hwnd":1,"process_id":2}}.
//   Texts: "struct variant Action::SwitchWindow with 2 elements", "unknown variant `x`, ...".
//
// ---- Declaring a `type`-tagged enumeration --------------------------------------------------
//
//   struct ResourceIcon { std::string path; };  struct NamedIcon { std::string id; };
//   using IconRef = std::variant<ResourceIcon, NamedIcon>;   (a distinct type in real code)
//   ... json::tagged_enum<IconRef>("IconRef", "type",
//         json::struct_variant("Resource", field<&ResourceIcon::path>("path")).with_tag("resource"),
//         json::struct_variant("Named", field<&NamedIcon::id>("id")).with_tag("named"));
//   Read through the buffered tree: {"path":"a.svg","type":"resource"}; the tag may stand
//   anywhere; a repeated field is still "duplicate field `path`". Written with "type" first.
//   A non-object is "invalid type: ..., expected internally tagged enum IconRef".
//
// ---- Reading and writing --------------------------------------------------------------------
//
//   Result<LaunchEntry> a = json::read_text<LaunchEntry>(text);     // whole document
//   Result<LaunchEntry> b = json::read_bytes<LaunchEntry>(bytes);   // + UTF-8 check
//   Result<LaunchEntry> c = json::from_value<LaunchEntry>(std::move(value));
//   std::string out;
//   Status s1 = json::write_compact(entry, out);                     // appends
//   Status s2 = json::write_pretty(entry, out);
//   Result<json::Value> v = json::to_value(entry);
//   // Inside a reader of one's own, at the reader's position:
//   VEMRA_TRY(json::read(reader, entry));          VEMRA_TRY(json::write(writer, entry));
//   // With a codec other than the default:
//   json::read_text<std::size_t, json::CountCodec>("5");
//
// Lists (std::vector), maps from text (std::map / std::unordered_map; a repeated key keeps the
// later value), pairs (std::pair), std::optional, bool, the integer kinds ("u64", "u32", "i32",
// "usize" via CountCodec), std::string, std::filesystem::path ("path string") and any JSON value
// (json::Value, "any valid JSON value") are field kinds without further declaration.
#pragma once

#include "utils/json/codec.h"     // IWYU pragma: export
#include "utils/json/describe.h"  // IWYU pragma: export
#include "utils/json/errors.h"    // IWYU pragma: export
#include "utils/json/leaf.h"      // IWYU pragma: export
#include "utils/json/reader.h"    // IWYU pragma: export
#include "utils/json/value.h"     // IWYU pragma: export
#include "utils/json/writer.h"    // IWYU pragma: export
