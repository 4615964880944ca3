// Records of the plugin protocol that the model reads or stores: the open search-engine
// session (kept with favourites), a reply's error, context actions, item visibility and the
// plugin form of detail blocks. The plugin protocol builds on these instead of its own copies.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/model/icon.h"

namespace vemra {

enum class SessionMode : std::uint8_t { Execute, Search, Panel };

inline constexpr std::array<std::string_view, 3> kSessionModeNames = {"Execute", "Search", "Panel"};

struct SearchEngineSession {
  std::string id;
  std::string title;
  std::string placeholder;
  std::string prefix;
  std::string argument;
  SessionMode mode = SessionMode::Execute;
  std::map<std::string, std::string> state;
  friend bool operator==(const SearchEngineSession&, const SearchEngineSession&) = default;
};

// A lower-case mode word of a plugin command or shortcut: trimmed, ASCII case ignored; "search"
// and "panel" name their modes, every other word (the empty one too) is Execute.
SessionMode parse_command_mode(std::string_view word);

// The state after choosing an item with these updates: a non-empty value sets its key, an empty
// one removes it (a key that is not there is no error).
void apply_session_updates(std::map<std::string, std::string>& state,
                           const std::map<std::string, std::string>& updates);
// The session with the updated state; its other fields are unchanged.
SearchEngineSession with_session_updates(SearchEngineSession session,
                                         const std::map<std::string, std::string>& updates);

struct PluginError {
  std::string code;
  std::string message;
  friend bool operator==(const PluginError&, const PluginError&) = default;
};

// A context-menu entry of a plugin item; a left-out title or subtitle is the empty text.
struct PluginContextAction {
  std::string id;
  std::string title;
  std::string subtitle;
  std::optional<IconRef> icon;
  friend bool operator==(const PluginContextAction&, const PluginContextAction&) = default;
};

// `visible_when` of a plugin item: "always" or "empty_query".
enum class PluginItemVisibility : std::uint8_t { Always, EmptyQuery };

inline constexpr std::array<std::string_view, 2> kPluginItemVisibilityNames = {"always", "empty_query"};

// A block of a plugin detail view, tagged by "type" with these lower-case words. The defaults
// are those a plugin gets when it leaves a member out.
// The kinds of PluginDetailBlock, outside it so that their member defaults are complete where the
// variant needs them.
namespace plugin_detail_block {

struct Text {
  std::string text;
  std::string color = "secondary";
  bool copyable = false;
  friend bool operator==(const Text&, const Text&) = default;
};
struct Metric {
  std::string label;
  std::string value;
  std::string color = "secondary";
  friend bool operator==(const Metric&, const Metric&) = default;
};
struct Icon {
  std::string glyph;
  std::string color = "secondary";
  std::optional<IconRef> icon;
  friend bool operator==(const Icon&, const Icon&) = default;
};
struct Weather {
  std::string value;
  friend bool operator==(const Weather&, const Weather&) = default;
};
struct Markdown {
  std::string markdown;
  std::string color = "secondary";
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
  std::string message = "Loading preview";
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

}  // namespace plugin_detail_block

struct PluginDetailBlock {
  using Text = plugin_detail_block::Text;
  using Metric = plugin_detail_block::Metric;
  using Icon = plugin_detail_block::Icon;
  using Weather = plugin_detail_block::Weather;
  using Markdown = plugin_detail_block::Markdown;
  using Image = plugin_detail_block::Image;
  using Code = plugin_detail_block::Code;
  using Table = plugin_detail_block::Table;
  using Link = plugin_detail_block::Link;
  using Loading = plugin_detail_block::Loading;
  using Error = plugin_detail_block::Error;
  using Separator = plugin_detail_block::Separator;

  using Value = std::variant<Text, Metric, Icon, Weather, Markdown, Image, Code, Table, Link, Loading, Error, Separator>;
  Value value;

  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }
  friend bool operator==(const PluginDetailBlock&, const PluginDetailBlock&) = default;
};

inline constexpr std::array<std::string_view, 12> kPluginDetailBlockTags = {
    "text", "metric", "icon", "weather", "markdown", "image", "code", "table", "link", "loading", "error", "separator"};

}  // namespace vemra
