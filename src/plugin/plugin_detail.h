// The detail view a plugin describes for one of its results (an item's "detail", the replies to
// "detail" and "empty_state"): texts, blocks tagged by "type", buttons and a width. Read only;
// the host turns it into the shared DetailView.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/detail.h"
#include "core/model/icon.h"
#include "core/model/plugin_values.h"
#include "utils/json/json.h"
#include "utils/result.h"

namespace vemra::plugin {

// The message of a loading block that leaves it out; the host shows its translation.
inline constexpr std::string_view kPluginLoadingMessage = "Loading preview";

struct PluginDetailWidth {
  std::int32_t preferred = 0;
  std::int32_t min = 320;
  std::int32_t max = 640;
  friend bool operator==(const PluginDetailWidth&, const PluginDetailWidth&) = default;
};

struct PluginDetailAction {
  std::string id;
  std::string title;
  std::optional<IconRef> icon;
  friend bool operator==(const PluginDetailAction&, const PluginDetailAction&) = default;
};

struct PluginDetailView {
  std::string title;
  std::string subtitle;
  std::string source;
  std::vector<PluginDetailBlock> blocks;
  std::vector<PluginDetailAction> actions;
  std::optional<PluginDetailWidth> width;
  bool scrollable = false;
  friend bool operator==(const PluginDetailView&, const PluginDetailView&) = default;
};

const json::RecordDesc<PluginDetailWidth>& json_descriptor(json::Tag<PluginDetailWidth>);
const json::RecordDesc<PluginDetailAction>& json_descriptor(json::Tag<PluginDetailAction>);
const json::RecordDesc<PluginDetailView>& json_descriptor(json::Tag<PluginDetailView>);

// A view; JSON null gives none. Errors carry no position.
Result<std::optional<PluginDetailView>> deserialize_plugin_detail_view(json::Value value);
// One element of "blocks".
Result<PluginDetailBlock> deserialize_plugin_detail_block(json::Value value);

}  // namespace vemra::plugin

namespace vemra::detail_block {
// Beside the kinds, where lookup of the variant finds it.
const json::TaggedDesc<PluginDetailBlock::Value>& json_descriptor(json::Tag<PluginDetailBlock::Value>);
}  // namespace vemra::detail_block

namespace vemra::json {
template <>
struct Codec<vemra::PluginDetailBlock> {
  template <class N>
  static Status from_tree(N& v, vemra::PluginDetailBlock& out) {
    return Codec<vemra::PluginDetailBlock::Value>::from_tree(v, out.value);
  }
};
}  // namespace vemra::json
