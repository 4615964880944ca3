#include "core/model/plugin_values_json.h"

namespace vemra {

using json::field;

const json::EnumDesc<SessionMode>& json_descriptor(json::Tag<SessionMode>) {
  static const auto d =
      json::unit_enum<SessionMode>("SessionMode", {kSessionModeNames[0], kSessionModeNames[1], kSessionModeNames[2]});
  return d;
}

const json::EnumDesc<MatchingPolicy>& json_descriptor(json::Tag<MatchingPolicy>) {
  static const auto d =
      json::unit_enum<MatchingPolicy>("MatchingPolicy", {kMatchingPolicyNames[0], kMatchingPolicyNames[1]});
  return d;
}

const json::EnumDesc<PluginItemVisibility>& json_descriptor(json::Tag<PluginItemVisibility>) {
  static const auto d = json::unit_enum<PluginItemVisibility>(
      "PluginItemVisibility", {kPluginItemVisibilityNames[0], kPluginItemVisibilityNames[1]});
  return d;
}

const json::RecordDesc<SearchEngineSession>& json_descriptor(json::Tag<SearchEngineSession>) {
  using S = SearchEngineSession;
  static const auto d = json::record<S>("SearchEngineSession", field<&S::id>("id"), field<&S::title>("title"),
                                        field<&S::placeholder>("placeholder").defaulted(),
                                        field<&S::prefix>("prefix"), field<&S::argument>("argument"),
                                        field<&S::mode>("mode"), field<&S::state>("state"));
  return d;
}

const json::RecordDesc<PluginError>& json_descriptor(json::Tag<PluginError>) {
  static const auto d = json::record<PluginError>("PluginError", field<&PluginError::code>("code"),
                                                  field<&PluginError::message>("message"));
  return d;
}

const json::RecordDesc<PluginContextAction>& json_descriptor(json::Tag<PluginContextAction>) {
  using A = PluginContextAction;
  static const auto d = json::record<A>("PluginContextAction", field<&A::id>("id"),
                                        field<&A::title>("title").defaulted(),
                                        field<&A::subtitle>("subtitle").defaulted(),
                                        field<&A::icon>("icon").default_value(std::nullopt));
  return d;
}

const json::RecordDesc<SearchEngineSettings>& json_descriptor(json::Tag<SearchEngineSettings>) {
  using S = SearchEngineSettings;
  static const S defaults;
  static const auto d = json::record<S>(
      "SearchEngineSettings", field<&S::participates_in_root>("participates_in_root").default_value(defaults.participates_in_root),
      field<&S::respect_global_fuzzy_search>("respect_global_fuzzy_search")
          .default_value(defaults.respect_global_fuzzy_search),
      field<&S::ranking_bias>("ranking_bias").default_value(defaults.ranking_bias),
      field<&S::history_limit, json::CountCodec>("history_limit").default_value(defaults.history_limit),
      field<&S::search_debounce_ms>("search_debounce_ms").default_value(defaults.search_debounce_ms),
      field<&S::matching_policy>("matching_policy").default_value(defaults.matching_policy));
  return d;
}

namespace {

// The model's older view of a context action, where the texts are optional members.
struct LenientContextAction {
  std::string id;
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::optional<IconRef> icon;
};

const json::RecordDesc<LenientContextAction>& json_descriptor(json::Tag<LenientContextAction>) {
  using A = LenientContextAction;
  static const auto d = json::record<A>("PluginContextAction", field<&A::id>("id"), field<&A::title>("title"),
                                        field<&A::subtitle>("subtitle"), field<&A::icon>("icon"));
  return d;
}

}  // namespace

Result<MatchingPolicy> json_text_read_matching_policy(json::TextReader& r) {
  MatchingPolicy out{};
  VEMRA_TRY(json::read(r, out));
  return out;
}

Result<SessionMode> json_text_read_session_mode(json::TextReader& r) {
  SessionMode out{};
  VEMRA_TRY(json::read(r, out));
  return out;
}

Result<std::optional<SearchEngineSession>> deserialize_search_engine_session(json::TextReader& r) {
  std::optional<SearchEngineSession> out;
  VEMRA_TRY(json::read(r, out));
  return out;
}

Result<std::optional<PluginError>> deserialize_plugin_error(json::TextReader& r) {
  std::optional<PluginError> out;
  VEMRA_TRY(json::read(r, out));
  return out;
}

Result<PluginContextAction> deserialize_plugin_context_action(json::Value v) {
  VEMRA_TRY_ASSIGN(LenientContextAction read, json::from_value<LenientContextAction>(std::move(v)));
  return PluginContextAction{std::move(read.id), std::move(read.title).value_or(""),
                             std::move(read.subtitle).value_or(""), std::move(read.icon)};
}

Result<std::map<std::string, json::Value>> preferences_from_value(json::Value v) {
  return json::from_value<std::map<std::string, json::Value>>(std::move(v));
}

Result<std::vector<PluginDetailBlock>> plugin_detail_blocks_from_value(json::Value v,
                                                                       const PluginDetailBlockReader& read_block) {
  if (!v.is_array()) return json::tree_type_error(v, json::kExpectSequence);
  std::vector<PluginDetailBlock> blocks;
  blocks.reserve(v.as_array().size());
  for (json::Value& element : v.as_array()) {
    VEMRA_TRY_ASSIGN(PluginDetailBlock block, read_block(std::move(element)));
    blocks.push_back(std::move(block));
  }
  return blocks;
}

Result<PluginItemVisibility> visit_visible_when(std::string name, std::optional<json::Value> carried) {
  std::optional<PluginItemVisibility> visibility;
  for (std::size_t i = 0; i < kPluginItemVisibilityNames.size(); ++i) {
    if (kPluginItemVisibilityNames[i] == name) visibility = static_cast<PluginItemVisibility>(i);
  }
  if (!visibility) return Error(json::unknown_variant_text(name, kPluginItemVisibilityNames));
  if (carried && !carried->is_null()) return json::tree_type_error(*carried, json::kExpectUnit);
  return *visibility;
}

}  // namespace vemra
