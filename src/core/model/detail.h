// The content of the detail panel beside the result list, and the blocks plugins describe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/icon.h"

namespace vemra {

// The kinds of DetailBlock, outside it so that their member defaults are complete where the
// variant needs them.
namespace detail_block {

struct Text {
  std::string text;
  std::string color;
  bool copyable = false;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Metric {
  std::string label;
  std::string value;
  std::string color;
  friend bool operator==(const Metric&, const Metric&) = default;
};
// The icon block over the icon description it carries: the system's own IconSpec, or what a
// plugin wrote (IconRef) until the plugin host resolves it against the plugin's folder.
template <class IconDescription>
struct Icon {
  std::string glyph;
  std::string color;
  std::optional<IconDescription> icon;
  friend bool operator==(const Icon&, const Icon&) = default;
};
struct Weather {
  std::string value;
  friend bool operator==(const Weather&, const Weather&) = default;
};
struct Markdown {
  std::string markdown;
  std::string color;
  bool copyable = false;
  friend bool operator==(const Markdown&, const Markdown&) = default;
};
struct Image {
  std::string source;
  std::string alt;
  friend bool operator==(const Image&, const Image&) = default;
};
struct Code {
  std::string language;
  std::string code;
  friend bool operator==(const Code&, const Code&) = default;
};
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  friend bool operator==(const Table&, const Table&) = default;
};
struct Link {
  std::string label;
  std::string url;
  friend bool operator==(const Link&, const Link&) = default;
};
struct Loading {
  std::string message;
  friend bool operator==(const Loading&, const Loading&) = default;
};
struct Error {
  std::string message;
  std::optional<std::string> retry_action;
  friend bool operator==(const Error&, const Error&) = default;
};
struct Separator {
  friend bool operator==(const Separator&, const Separator&) = default;
};

}  // namespace detail_block

// A block of a detail view; one family for the shown views and for what plugins describe, which
// differ only in the icon description (a plugin's reader supplies its own defaults for left-out
// members).
template <class IconDescription>
struct BasicDetailBlock {
  using Text = detail_block::Text;
  using Metric = detail_block::Metric;
  using Icon = detail_block::Icon<IconDescription>;
  using Weather = detail_block::Weather;
  using Markdown = detail_block::Markdown;
  using Image = detail_block::Image;
  using Code = detail_block::Code;
  using Table = detail_block::Table;
  using Link = detail_block::Link;
  using Loading = detail_block::Loading;
  using Error = detail_block::Error;
  using Separator = detail_block::Separator;

  using Value = std::variant<Text, Metric, Icon, Weather, Markdown, Image, Code, Table, Link, Loading, Error, Separator>;
  Value value;

  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }
  friend bool operator==(const BasicDetailBlock&, const BasicDetailBlock&) = default;
};

using DetailBlock = BasicDetailBlock<IconSpec>;
// A block as a plugin describes it, before the host converts it.
using PluginDetailBlock = BasicDetailBlock<IconRef>;

inline constexpr std::array<std::string_view, 12> kDetailBlockNames = {
    "Text", "Metric", "Icon", "Weather", "Markdown", "Image", "Code", "Table", "Link", "Loading", "Error", "Separator"};

struct DetailAction {
  std::string id;
  std::string title;
  std::optional<IconSpec> icon;
  friend bool operator==(const DetailAction&, const DetailAction&) = default;
};

struct DetailView {
  std::string title;
  std::string subtitle;
  std::vector<DetailBlock> blocks;
  std::vector<DetailAction> actions;
  std::string source;
  std::optional<std::int32_t> preferred_width;
  bool scrollable = false;
  friend bool operator==(const DetailView&, const DetailView&) = default;
};

}  // namespace vemra
