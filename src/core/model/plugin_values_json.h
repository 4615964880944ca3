// Readers of values of plugin, engine and configuration records that the model keeps: a reply's
// error, context actions, item visibility, the list of plugin detail blocks, the session mode,
// the matching policy, the preferences map, and the search-engine session of a favourite.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/detail.h"
#include "core/model/engine_values.h"
#include "core/model/model_json.h"
#include "core/model/plugin_values.h"

namespace vemra {

const json::EnumDesc<SessionMode>& json_descriptor(json::Tag<SessionMode>);
const json::EnumDesc<MatchingPolicy>& json_descriptor(json::Tag<MatchingPolicy>);
const json::EnumDesc<PluginItemVisibility>& json_descriptor(json::Tag<PluginItemVisibility>);
const json::RecordDesc<SearchEngineSession>& json_descriptor(json::Tag<SearchEngineSession>);
const json::RecordDesc<PluginError>& json_descriptor(json::Tag<PluginError>);
// A plugin item's context action: "id" required, "title" and "subtitle" texts defaulting to
// empty, "icon" an icon reference or null; a short array leaves the later fields at their defaults.
const json::RecordDesc<PluginContextAction>& json_descriptor(json::Tag<PluginContextAction>);
// The "engine" object of a plugin manifest: every field optional, defaults as in the record.
const json::RecordDesc<SearchEngineSettings>& json_descriptor(json::Tag<SearchEngineSettings>);

Result<MatchingPolicy> json_text_read_matching_policy(json::TextReader& r);
Result<SessionMode> json_text_read_session_mode(json::TextReader& r);
// null gives none.
Result<std::optional<SearchEngineSession>> deserialize_search_engine_session(json::TextReader& r);
// null gives "no error".
Result<std::optional<PluginError>> deserialize_plugin_error(json::TextReader& r);
// One context action in the model's lenient form: null titles read as empty, and the array form
// must give all four members.
Result<PluginContextAction> deserialize_plugin_context_action(json::Value v);
// Every member with its key and value unchanged ("a map" for anything but an object).
Result<std::map<std::string, json::Value>> preferences_from_value(json::Value v);

// The plugin protocol's reader of one block (tagged by "type").
using PluginDetailBlockReader = std::function<Result<PluginDetailBlock>(json::Value)>;
// Each element in order through `read_block`; the first error ends the list.
Result<std::vector<PluginDetailBlock>> plugin_detail_blocks_from_value(json::Value v,
                                                                       const PluginDetailBlockReader& read_block);

// The visibility of a plugin item from its name and, for the one-member object form, the
// carried value, which must be null.
Result<PluginItemVisibility> visit_visible_when(std::string name, std::optional<json::Value> carried);

}  // namespace vemra
