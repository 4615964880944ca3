#include "plugin/plugin_detail.h"

#include "core/model/model_json.h"
#include "core/model/plugin_values_json.h"

namespace vemra::detail_block {

using json::field;

const json::TaggedDesc<PluginDetailBlock::Value>& json_descriptor(json::Tag<PluginDetailBlock::Value>) {
  using Icon = PluginDetailBlock::Icon;
  const std::string secondary = "secondary";
  static const auto d = json::tagged_enum<PluginDetailBlock::Value>(
      "PluginDetailBlock", "type",
      json::struct_variant("Text", field<&Text::text>("text"), field<&Text::color>("color").default_value(secondary),
                           field<&Text::copyable>("copyable").defaulted())
          .with_tag("text"),
      json::struct_variant("Metric", field<&Metric::label>("label"), field<&Metric::value>("value"),
                           field<&Metric::color>("color").default_value(secondary))
          .with_tag("metric"),
      json::struct_variant("Icon", field<&Icon::glyph>("glyph"), field<&Icon::color>("color").default_value(secondary),
                           field<&Icon::icon>("icon").default_value(std::nullopt))
          .with_tag("icon"),
      json::struct_variant("Weather", field<&Weather::value>("value")).with_tag("weather"),
      json::struct_variant("Markdown", field<&Markdown::markdown>("markdown"),
                           field<&Markdown::color>("color").default_value(secondary),
                           field<&Markdown::copyable>("copyable").defaulted())
          .with_tag("markdown"),
      json::struct_variant("Image", field<&Image::source>("source"), field<&Image::alt>("alt").defaulted())
          .with_tag("image"),
      json::struct_variant("Code", field<&Code::language>("language"), field<&Code::code>("code")).with_tag("code"),
      json::struct_variant("Table", field<&Table::columns>("columns"), field<&Table::rows>("rows")).with_tag("table"),
      json::struct_variant("Link", field<&Link::label>("label"), field<&Link::url>("url")).with_tag("link"),
      json::struct_variant("Loading", field<&Loading::message>("message").default_value(std::string(plugin::kPluginLoadingMessage)))
          .with_tag("loading"),
      json::struct_variant("Error", field<&Error::message>("message"),
                           field<&Error::retry_action>("retry_action").default_value(std::nullopt))
          .with_tag("error"),
      // A record without fields rather than a unit, so that elements after the tag are refused.
      json::struct_variant("Separator").with_tag("separator"));
  return d;
}

}  // namespace vemra::detail_block

namespace vemra::plugin {

using json::field;

namespace {

struct BlocksCodec {
  static Status from_tree(json::Value& v, std::vector<PluginDetailBlock>& out) {
    VEMRA_TRY_ASSIGN(out, plugin_detail_blocks_from_value(std::move(v), deserialize_plugin_detail_block));
    return {};
  }
};

}  // namespace

const json::RecordDesc<PluginDetailWidth>& json_descriptor(json::Tag<PluginDetailWidth>) {
  using W = PluginDetailWidth;
  static const auto d = json::record<W>("PluginDetailWidth", field<&W::preferred>("preferred"),
                                        field<&W::min>("min").default_value(320),
                                        field<&W::max>("max").default_value(640));
  return d;
}

const json::RecordDesc<PluginDetailAction>& json_descriptor(json::Tag<PluginDetailAction>) {
  using A = PluginDetailAction;
  static const auto d = json::record<A>("PluginDetailAction", field<&A::id>("id"), field<&A::title>("title").defaulted(),
                                        field<&A::icon>("icon").default_value(std::nullopt));
  return d;
}

const json::RecordDesc<PluginDetailView>& json_descriptor(json::Tag<PluginDetailView>) {
  using V = PluginDetailView;
  static const auto d = json::record<V>(
      "PluginDetailView", field<&V::title>("title").defaulted(), field<&V::subtitle>("subtitle").defaulted(),
      field<&V::source>("source").defaulted(), field<&V::blocks, BlocksCodec>("blocks").defaulted(),
      field<&V::actions>("actions").defaulted(), field<&V::width>("width").default_value(std::nullopt),
      field<&V::scrollable>("scrollable").defaulted());
  return d;
}

Result<std::optional<PluginDetailView>> deserialize_plugin_detail_view(json::Value value) {
  return json::from_value<std::optional<PluginDetailView>>(std::move(value));
}

Result<PluginDetailBlock> deserialize_plugin_detail_block(json::Value value) {
  return json::from_value<PluginDetailBlock>(std::move(value));
}

}  // namespace vemra::plugin
