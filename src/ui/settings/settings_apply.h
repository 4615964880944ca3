// Applying one edit of the settings window: every editor reports a (key, value) pair, which is
// applied to "config.json" read afresh, saved, re-read through the normal loader and saved in
// its normalised form, all on the settings worker; then, back on the event loop, language,
// theme and fonts are re-applied to both windows and the page shown is rebuilt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "ui/settings/settings_catalogue.h"
#include "ui/settings/settings_context.h"
#include "ui/settings/settings_edits.h"
#include "ui/settings/settings_window.h"
#include "ui/shared/window_appearance.h"
#include "utils/result.h"

namespace vemra::ui::settings {

void setting_changed_handler(const SettingsContext& context, const std::string& key, const std::string& value);
// The change itself runs on the settings worker; every outcome ends in the status line and, for
// failures, one line on the error stream.
void apply_setting(const SettingsContext& context, const std::string& key, const std::string& value);

// Steps a value, cycles a choice or writes the value into `config`; nothing is saved.
Status apply_setting_to_config(Config& config, const SettingsPlugins& plugins, std::string_view key,
                               std::string value);

// Hands the edit to the settings worker. On the event loop afterwards: a failure to read the
// file or a failed change shows in the status line; after a success `saved` follows up.
void submit_config_edit(const SettingsContext& context, ConfigEdit edit,
                        std::function<void(const SettingsContext&, const ConfigEditResult&)> saved);
std::string default_settings_language();

void set_settings_status(SettingsWindow& window, const std::string& text, bool is_error);
void set_settings_status_info(SettingsWindow& window, const std::string& text);
std::string translate_settings_error(std::string_view language, std::string_view message);
// The translated top-level message in the status line, error flag on.
void show_settings_error(SettingsWindow& window, std::string_view language, const Error& error);

Status parse_accent_color(Config& config, std::string_view text);
Status move_priority_item(std::vector<std::string>& list, std::string_view id, std::string_view value);
Status add_indexed_folder(Config& config, std::string_view key, const std::filesystem::path& path);
bool same_folder_path(const std::filesystem::path& a, const std::filesystem::path& b);
std::vector<std::string> parse_extension_list(std::string_view text);

// The working list of a plugin reorder: the effective order, then the configured ids whose
// plugin is not installed, so that they survive the move.
std::vector<std::string> plugin_priority_list(const Config& config, const SettingsPlugins& plugins);

}  // namespace vemra::ui::settings
