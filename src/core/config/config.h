// The user's settings: one record, stored whole in "config.json" of the data folder.
// Loaded records are normalised (normalize.h), so consumers rely on allowed values and ranges.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/model/provider_config.h"
#include "utils/json/describe.h"
#include "utils/json/value.h"

namespace vemra {

// One custom web or command shortcut.
struct ShortcutConfig {
  std::string name;         // required in the file
  std::string prefix;       // required; ends in one blank once normalised
  std::string placeholder;
  std::string type;         // "url", "command" or "application"
  std::string mode = "execute";  // "execute", "search" or "panel"
  std::string url_template;  // key "template"; required; the address with "{query}"
  std::string target;
  std::string arguments;
  std::string description;

  bool operator==(const ShortcutConfig&) const = default;
};

// Keywords of the built-in web-search and command shortcuts.
struct ShortcutKeywords {
  std::string web_search = "w";
  std::string command = ">";

  bool operator==(const ShortcutKeywords&) const = default;
};

// Settings of one plugin, stored under its id.
struct PluginConfig {
  bool enabled = true;
  // Former ordering weight: turned into Config::plugin_order on load, then always 0.
  std::int32_t weight = 0;
  std::map<std::string, json::Value> preferences;
  std::map<std::string, std::vector<std::string>> command_action_words;

  bool operator==(const PluginConfig&) const = default;
};

// Renderer names kept in the file (the only five accepted). "qt-quick" is Qt Quick on Qt's
// default graphics API for the platform, "qt-quick-opengl" Qt Quick on OpenGL, "software" Qt
// Quick's software back end; "skia" and "skia-opengl" stay accepted from files written for
// other builds and run on OpenGL here.
inline constexpr const char* kRendererDefault = "qt-quick";
inline constexpr const char* kRendererGpu = "qt-quick-opengl";
inline constexpr const char* kRendererSkia = "skia";
inline constexpr const char* kRendererSkiaOpenGl = "skia-opengl";
inline constexpr const char* kRendererSoftware = "software";

// "Search with Google" on the prefix "g ".
ShortcutConfig default_search_shortcut();

struct Config {
  std::string hotkey = "Ctrl+Ctrl";
  std::string renderer = kRendererDefault;
  std::uint32_t window_width = 720;
  std::uint32_t window_height = 550;
  std::uint32_t list_item_height = 50;
  std::string font_family;
  std::uint32_t font_size = 14;
  std::string theme = "system";
  std::string language = "system";
  std::string accent_color;
  bool animations_enabled = true;
  bool show_on_startup = true;
  bool run_at_sign_in = false;
  bool hide_on_focus_loss = true;
  bool show_advanced_details = false;
  bool show_advanced_launch_entries = false;
  bool compact_search = false;
  bool separate_launch_entries = false;
  bool file_search_enabled = true;
  std::string file_search_backend = "auto";
  std::string file_search_keyword = "e";
  std::vector<std::string> result_order = {"calculator", "application", "control_panel",
                                           "settings",   "game",        "document",
                                           "bookmark",   "window",      "other",
                                           "unclassified", "website"};
  std::vector<std::string> plugin_order;
  // Former per-category priorities: folded into result_order on load, then always empty.
  std::map<std::string, std::int32_t> result_priorities;
  bool fuzzy_search = true;
  std::vector<ShortcutConfig> shortcuts = {default_search_shortcut()};
  ShortcutKeywords shortcut_keywords;
  std::map<std::string, PluginConfig> plugins;
  ProviderConfig providers;

  bool operator==(const Config&) const = default;
};

Config default_config();
ShortcutKeywords default_shortcut_keywords();

// JSON forms, as in "config.json" (config_json.h has the whole-file readers and writers).
const json::RecordDesc<ShortcutConfig>& json_descriptor(json::Tag<ShortcutConfig>);
const json::RecordDesc<ShortcutKeywords>& json_descriptor(json::Tag<ShortcutKeywords>);
const json::RecordDesc<PluginConfig>& json_descriptor(json::Tag<PluginConfig>);
const json::RecordDesc<Config>& json_descriptor(json::Tag<Config>);

}  // namespace vemra
