#include "plugin/plugin_item.h"

#include "core/config/config_json.h"
#include "core/model/model_json.h"
#include "core/model/plugin_values_json.h"

namespace vemra::plugin {

using json::field;

namespace {

struct StringListCodec {
  static Status from_tree(json::Value& v, std::vector<std::string>& out) {
    VEMRA_TRY_ASSIGN(out, plugin_string_list_from_value(std::move(v)));
    return {};
  }
};

struct VisibleWhenCodec {
  static Status from_tree(json::Value& v, PluginItemVisibility& out) {
    VEMRA_TRY_ASSIGN(out, visible_when_from_value(std::move(v)));
    return {};
  }
};

}  // namespace

std::string_view json_kind_word(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null: return "null";
    case json::Value::Kind::Bool: return "boolean";
    case json::Value::Kind::U64:
    case json::Value::Kind::I64:
    case json::Value::Kind::F64: return "number";
    case json::Value::Kind::String: return "string";
    case json::Value::Kind::Array: return "array";
    case json::Value::Kind::Object: return "object";
  }
  return "null";
}

const json::RecordDesc<PluginAction>& json_descriptor(json::Tag<PluginAction>) {
  static const auto d = json::record<PluginAction>("PluginAction", field<&PluginAction::id>("id"),
                                                   field<&PluginAction::icon>("icon").default_value(std::nullopt));
  return d;
}

const json::RecordDesc<PluginItem>& json_descriptor(json::Tag<PluginItem>) {
  using I = PluginItem;
  static const auto d = json::record<I>(
      "PluginItem", field<&I::id>("id").defaulted(), field<&I::title>("title").defaulted(),
      field<&I::category>("category").default_value(std::nullopt), field<&I::subtitle>("subtitle").defaulted(),
      field<&I::aliases, StringListCodec>("aliases").defaulted(),
      field<&I::keywords, StringListCodec>("keywords").defaulted(),
      field<&I::context, StringListCodec>("context").defaulted(),
      field<&I::technical, StringListCodec>("technical").defaulted(),
      field<&I::target>("target").default_value(std::nullopt), field<&I::actions>("actions").defaulted(),
      field<&I::context_actions>("context_actions").defaulted(),
      field<&I::icon>("icon").default_value(std::nullopt), field<&I::detail>("detail").default_value(std::nullopt),
      field<&I::command_id>("command_id").default_value(std::nullopt),
      field<&I::session_entry>("session_entry").defaulted(),
      field<&I::session_updates>("session_updates").defaulted(),
      field<&I::allow_favorite>("allow_favorite").default_value(std::nullopt),
      field<&I::ranking_bias>("ranking_bias").defaulted(),
      field<&I::visible_when, VisibleWhenCodec>("visible_when").default_value(PluginItemVisibility::Always));
  return d;
}

Result<std::vector<PluginItem>> collect_plugin_items(std::vector<json::Value> elements) {
  std::vector<PluginItem> items;
  items.reserve(elements.size());
  for (json::Value& element : elements) {
    VEMRA_TRY_ASSIGN(PluginItem item, deserialize_plugin_item(std::move(element)));
    items.push_back(std::move(item));
  }
  return items;
}

Result<PluginItem> deserialize_plugin_item(json::Value value) { return json::from_value<PluginItem>(std::move(value)); }

Result<std::vector<PluginAction>> deserialize_plugin_action(json::Value value) {
  return json::from_value<std::vector<PluginAction>>(std::move(value));
}

Result<std::vector<PluginContextAction>> deserialize_plugin_context_actions(json::Value value) {
  return json::from_value<std::vector<PluginContextAction>>(std::move(value));
}

Result<std::vector<std::string>> plugin_string_list_from_value(json::Value value) {
  if (value.is_array()) return json::string_list_from_value(std::move(value));
  if (value.is_object() && value.as_object().empty()) return std::vector<std::string>{};
  return Error("expected plugin string list array, got " + std::string(json_kind_word(value)));
}

Result<std::map<std::string, std::string>> deserialize_plugin_item_list_field(json::Value value) {
  return json::from_value<std::map<std::string, std::string>>(std::move(value));
}

}  // namespace vemra::plugin
