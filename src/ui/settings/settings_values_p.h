// Small readers that fill the settings window: the sidebar pages and page titles, the labels of
// choice values, the font choices, the current value of any setting key as text, and the
// effective plugin order. They read the configuration and change nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "ui/settings/settings_catalogue.h"
#include "ui/settings/settings_records.h"
#include "ui/shared/window_appearance.h"

namespace vemra::ui::settings {

// An English source text in the context "Settings" for the configured language.
std::string settings_text(std::string_view language, std::string_view source);

// The seven fixed pages, then one level-1 page "plugin/<id>" per plugin in list order.
std::vector<SettingsPageItem> settings_page_list(std::string_view language, const SettingsPlugins& plugins);
std::string settings_page_title(std::string_view page_id, std::string_view language, const SettingsPlugins& plugins);
std::string plugin_page_id(const SettingsPluginInfo& plugin);

std::string settings_option_label(std::string_view language, std::string_view key, std::string_view value);

// "" (system default), the installed families, then `current` when no family matches it
// ignoring ASCII case.
std::vector<std::string> font_family_options(const std::string& current,
                                             const std::vector<std::string>& installed = installed_font_family_list());

OptionList strings_to_model(std::vector<std::string> texts);
bool model_rows_equal(const OptionList& a, const OptionList& b);

// The value of a setting as the window shows it and as stepping and cycling read it.
std::string setting_value_text(const Config& config, std::string_view key);

// Configured ids that are installed (in configured order, repeats kept), then the remaining
// installed ids in byte order.
std::vector<std::string> effective_order(const Config& config, const SettingsPlugins& plugins);

}  // namespace vemra::ui::settings
