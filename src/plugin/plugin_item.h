// One element of a query reply's "items": a result row in the plugin's own terms. The reader
// checks shape and types and fills defaults; it cuts nothing and resolves nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/model/icon.h"
#include "core/model/plugin_values.h"
#include "plugin/plugin_detail.h"
#include "utils/json/json.h"
#include "utils/result.h"

namespace vemra::plugin {

struct PluginAction {
  std::string id;
  std::optional<IconRef> icon;
  friend bool operator==(const PluginAction&, const PluginAction&) = default;
};

struct PluginItem {
  std::string id;
  std::string title;
  std::optional<std::string> category;
  std::string subtitle;
  std::vector<std::string> aliases;
  std::vector<std::string> keywords;
  std::vector<std::string> context;
  std::vector<std::string> technical;
  std::optional<std::string> target;
  std::vector<PluginAction> actions;
  std::vector<PluginContextAction> context_actions;
  std::optional<IconRef> icon;
  std::optional<PluginDetailView> detail;
  std::optional<std::string> command_id;
  bool session_entry = false;
  std::map<std::string, std::string> session_updates;
  std::optional<bool> allow_favorite;
  std::int32_t ranking_bias = 0;
  PluginItemVisibility visible_when = PluginItemVisibility::Always;
  friend bool operator==(const PluginItem&, const PluginItem&) = default;
};

const json::RecordDesc<PluginAction>& json_descriptor(json::Tag<PluginAction>);
const json::RecordDesc<PluginItem>& json_descriptor(json::Tag<PluginItem>);

// Every element in order; the first that fails fails the list, and nothing read is kept.
Result<std::vector<PluginItem>> collect_plugin_items(std::vector<json::Value> elements);
Result<PluginItem> deserialize_plugin_item(json::Value value);
// The "actions" list of an item.
Result<std::vector<PluginAction>> deserialize_plugin_action(json::Value value);
// The "context_actions" list of an item.
Result<std::vector<PluginContextAction>> deserialize_plugin_context_actions(json::Value value);
// "aliases", "keywords", "context", "technical": an array of strings, or {} for none.
Result<std::vector<std::string>> plugin_string_list_from_value(json::Value value);
// "session_updates": an object whose values are strings.
Result<std::map<std::string, std::string>> deserialize_plugin_item_list_field(json::Value value);

// The kind word of a JSON value in the protocol's own messages: "null", "boolean", "number",
// "string", "array" or "object".
std::string_view json_kind_word(const json::Value& value);

}  // namespace vemra::plugin
