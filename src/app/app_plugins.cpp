#include "app/app_plugins.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/clipboard.h"
#include "plugin/host/plugin_actions.h"
#include "ui/settings/settings_controller.h"
#include "updates/process.h"
#include "utils/native_path.h"

namespace vemra::app {

plugin::PluginHost start_plugins(const Config& config) {
#ifdef VEMRA_BUILD_BUNDLED_PLUGIN_DIR
  // Only for the program run from its build folder; the single-file launcher sets its own.
  std::error_code error;
  const std::filesystem::path built = path_from_utf8(VEMRA_BUILD_BUNDLED_PLUGIN_DIR);
  if (!env_path("VEMRA_BUNDLED_PLUGIN_DIR") && std::filesystem::is_directory(built, error)) {
    updates::set_environment_variable("VEMRA_BUNDLED_PLUGIN_DIR", built);
  }
#endif
  auto services = std::make_shared<plugin::PluginServices>();
  services->set_clipboard_text = [](std::string_view text) { return platform::set_clipboard_text(text); };
  return plugin::discover_plugins(config.language, config.plugins, std::move(services));
}

ui::settings::SettingsPlugins settings_plugins_of(const plugin::PluginHost& host) {
  ui::settings::SettingsPlugins list;
  list.reserve(host.plugins.size());
  for (const plugin::ScriptPlugin& plugin : host.plugins) {
    ui::settings::SettingsPluginInfo info;
    info.id = plugin.manifest.id;
    info.name = plugin.manifest.name;
    info.preferences = plugin.manifest.preferences;
    for (const plugin::PluginCommand& command : plugin.manifest.commands) {
      info.commands.push_back({command.id, command.title, command.action_words, command.customizable_action_words});
    }
    list.push_back(std::move(info));
  }
  return ui::settings::ordered_settings_plugins(std::move(list));
}

std::vector<std::string> plugin_ids_of(const plugin::PluginHost& host) {
  std::vector<std::string> ids;
  ids.reserve(host.plugins.size());
  for (const plugin::ScriptPlugin& plugin : host.plugins) ids.push_back(plugin.manifest.id);
  return ids;
}

std::function<Result<ui::PluginActionReply>(engine::QueryEngine&, const SearchResult&, const std::string&)>
plugin_action_runner(plugin::PluginHost host) {
  return [host = std::move(host)](engine::QueryEngine&, const SearchResult& result,
                                  const std::string& action) -> Result<ui::PluginActionReply> {
    VEMRA_TRY_ASSIGN(plugin::ExecuteResponse reply, plugin::execute_plugin_action(host, result, action));
    return ui::PluginActionReply{reply.title.value_or(""), reply.subtitle.value_or("")};
  };
}

}  // namespace vemra::app
