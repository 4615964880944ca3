// Settings that must not collide with the words that open search sessions: per-plugin settings
// (on/off, declared preferences, custom trigger words of commands) and the two built-in
// shortcut keywords. Both change the configuration in memory only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "ui/settings/settings_catalogue.h"
#include "utils/result.h"

namespace vemra::ui::settings {

// Keys "plugin:<id>:enabled", "plugin:<id>:pref:<key>", "plugin:<id>:command:<command>:action_words".
Status apply_plugin_setting(Config& config, const SettingsPlugins& plugins, std::string_view key,
                            std::string_view value);

// `name` is "web_search" or "command".
Status apply_shortcut_keyword(Config& config, const SettingsPlugins& plugins, std::string_view name,
                              std::string_view value);

// The words a command answers to: the stored custom words, else the manifest's.
const std::vector<std::string>& effective_action_words(const Config& config, const SettingsPluginInfo& plugin,
                                                       const SettingsPluginCommand& command);

}  // namespace vemra::ui::settings
