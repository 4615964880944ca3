// Making a configuration just reloaded from the file take effect on the search side: hotkey and
// tray texts, shared flags, the changed index sources, every provider, the engine and the
// plugins; last the windows re-apply it on the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/engine/app_index_cache.h"
#include "utils/guarded.h"

namespace vemra::engine {

class QueryEngine;
class AppDiscovery;

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

// What the refresh reaches. The platform, plugin and window parts live above the core and are
// installed by the application as callbacks; a missing one is skipped.
struct RefreshContext {
  std::function<void(const std::string& hotkey)> send_hotkey_text;
  std::function<void(const std::string& settings_label, const std::string& exit_label)> send_tray_labels;
  std::vector<std::string> known_plugins;  // ids of the plugins found at start-up
  std::shared_ptr<QueryEngine> engine;
  SharedFlag theme_follows_system;
  SharedFlag hide_on_focus_loss;
  SharedFlag animations_enabled;
  std::shared_ptr<Guarded<std::vector<std::filesystem::path>>> custom_index_folders;
  SharedFlag show_advanced_details;
  SharedFlag show_advanced_launch_entries;
  // The plugin host's part: enabled flags, weights, status, preferences and trigger words.
  std::function<void(const Config&)> apply_plugin_settings;
  // Posts the windows' re-application of the configuration to the event loop.
  std::function<void(Config)> post_reloaded_config;
};

// The configured plugin ids that are known, in their order, then the other known ids sorted.
std::vector<std::string> effective_plugin_order(const std::vector<std::string>& configured,
                                                const std::vector<std::string>& known);

// The sources whose settings differ between `before` and `after`, in table order.
std::vector<DiscoverySource> changed_index_sources(const ProviderConfig& before, const ProviderConfig& after);

// Applies `config`. The index step rescans (or drops) only the sources whose settings changed
// and then saves the cache; publishing and re-running the query are the caller's.
void refresh_query_engine(const RefreshContext& context, const Config& config, AppIndexState& state,
                          AppDiscovery& discovery, std::uint64_t unix_now);

// The search worker's hook for a reloaded configuration: refresh_query_engine at the wall clock.
std::function<void(const Config&, AppIndexState&)> engine_refresh_hook(RefreshContext context,
                                                                       std::shared_ptr<AppDiscovery> discovery);

}  // namespace vemra::engine
