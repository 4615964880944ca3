// Records of the plugin protocol that the model reads or stores: the open search-engine
// session (kept with favourites), a reply's error, context actions and item visibility (the
// plugin form of detail blocks is in detail.h). The plugin protocol builds on these instead of
// its own copies.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/icon.h"

namespace vemra {

// What every id of a plugin's making begins with, followed by the plugin's id and ":": its rows,
// sessions and sources, and its settings keys. Favourites and history store these ids.
inline constexpr std::string_view kPluginIdPrefix = "plugin:";

// An id "plugin:<plugin id>:<rest>" in its two parts; the plugin's id ends at the first ":".
// None for an id of another form.
struct PluginIdParts {
  std::string_view plugin_id;
  std::string_view rest;
};
std::optional<PluginIdParts> split_plugin_id(std::string_view id);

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

}  // namespace vemra
