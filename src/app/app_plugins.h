// The script plugins as the application uses them: found once at start-up, listed in the
// settings window, asked by the query engine, and run for actions from the launcher.
#pragma once

#include <string>

#include "core/config/config.h"
#include "plugin/host/plugin_host.h"
#include "ui/launcher/launcher_state.h"
#include "ui/settings/settings_catalogue.h"

namespace vemra::app {

// Finds and starts the plugins (main thread, before the query engine exists). A build-tree
// program with no plugin folder of its own takes the bundle copied into the build.
plugin::PluginHost start_plugins(const Config& config);

// The plugins in the settings window's order (lower-cased names).
ui::settings::SettingsPlugins settings_plugins_of(const plugin::PluginHost& host);

// The plugin ids in the host's order, for the plugin priority order.
std::vector<std::string> plugin_ids_of(const plugin::PluginHost& host);

// The launcher's plugin-action hook: runs on background jobs.
std::function<Result<ui::PluginActionReply>(engine::QueryEngine&, const SearchResult&, const std::string&)>
plugin_action_runner(plugin::PluginHost host);

}  // namespace vemra::app
