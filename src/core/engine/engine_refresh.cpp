#include "core/engine/engine_refresh.h"

#include <algorithm>
#include <set>

#include "core/engine/query_engine.h"
#include "core/engine/search_worker.h"
#include "core/engine/usage_records.h"
#include "core/model/path.h"
#include "utils/translation.h"

namespace vemra::engine {
namespace {

void store(const SharedFlag& flag, bool value) {
  if (flag) flag->store(value);
}

std::string tray_label(const std::string& language, std::string_view source) {
  std::optional<std::string_view> translated = lookup_translation(language, "", source);
  return std::string(translated ? *translated : source);
}

bool same_folders(const std::vector<std::filesystem::path>& a, const std::vector<std::filesystem::path>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return path_equal(x, y); });
}

void refresh_index_sources(const Config& config, AppIndexState& state, AppDiscovery& discovery,
                           std::uint64_t unix_now) {
  const std::vector<DiscoverySource> affected = changed_index_sources(state.config, config.providers);
  if (affected.empty()) return;
  state.config = config.providers;
  for (DiscoverySource source : affected) {
    const SourceRow* row = find_source_row(source);
    if (!row->enabled(state.config)) {
      // Its fingerprint and scan time stay, so turning it on again compares against them.
      state.sources.erase(source);
      continue;
    }
    state.sources[source] = store_records(discovery.scan_source(source, state));
    state.source_indexed_at[source] = unix_now;
    if (auto fingerprint = discovery.source_fingerprint(source, state)) state.source_fingerprints[source] = *fingerprint;
  }
  merge_into_index(discovery, state);
  save_app_index(state);
}

}  // namespace

std::vector<std::string> effective_plugin_order(const std::vector<std::string>& configured,
                                                const std::vector<std::string>& known) {
  const std::set<std::string> known_set(known.begin(), known.end());
  std::vector<std::string> order;
  std::set<std::string> taken;
  for (const std::string& id : configured) {
    if (known_set.contains(id) && taken.insert(id).second) order.push_back(id);
  }
  for (const std::string& id : known_set) {
    if (!taken.contains(id)) order.push_back(id);
  }
  return order;
}

std::vector<DiscoverySource> changed_index_sources(const ProviderConfig& before, const ProviderConfig& after) {
  std::vector<DiscoverySource> out;
  if (before.store_apps != after.store_apps) out.push_back(DiscoverySource::AppsFolder);
  if (before.start_menu != after.start_menu) out.push_back(DiscoverySource::StartMenu);
  if (before.desktop != after.desktop) out.push_back(DiscoverySource::Desktop);
  if (before.control_panel != after.control_panel) out.push_back(DiscoverySource::ControlPanel);
  if (!same_folders(before.indexed_directories, after.indexed_directories) ||
      before.indexed_extensions != after.indexed_extensions) {
    out.push_back(DiscoverySource::CustomDirectories);
  }
  return out;
}

void refresh_query_engine(const RefreshContext& context, const Config& config, AppIndexState& state,
                          AppDiscovery& discovery, std::uint64_t unix_now) {
  if (context.send_hotkey_text) context.send_hotkey_text(config.hotkey);
  if (context.send_tray_labels) {
    context.send_tray_labels(tray_label(config.language, "Settings"), tray_label(config.language, "Exit"));
  }
  store(context.theme_follows_system, config.theme == "system");
  store(context.hide_on_focus_loss, config.hide_on_focus_loss);
  store(context.animations_enabled, config.animations_enabled);
  if (context.custom_index_folders) {
    context.custom_index_folders->with([&](auto& folders) { folders = config.providers.indexed_directories; });
  }
  refresh_index_sources(config, state, discovery, unix_now);
  if (QueryEngine* engine = context.engine.get()) {
    engine->set_shortcuts(config.shortcuts, config.shortcut_keywords);
    engine->set_fuzzy_search(config.fuzzy_search);
    engine->set_separate_launch_entries(config.separate_launch_entries);
    engine->set_show_advanced_launch_entries(config.show_advanced_launch_entries);
    engine->set_file_search_settings(config.file_search_backend, config.file_search_enabled, config.file_search_keyword);
    engine->set_priority_orders(config.result_order, effective_plugin_order(config.plugin_order, context.known_plugins));
    engine->set_engine_language(config.language);
  }
  if (context.apply_plugin_settings) context.apply_plugin_settings(config);
  store(context.show_advanced_details, config.show_advanced_details);
  store(context.show_advanced_launch_entries, config.show_advanced_launch_entries);
  if (context.post_reloaded_config) context.post_reloaded_config(config);
}

std::function<void(const Config&, AppIndexState&)> engine_refresh_hook(RefreshContext context,
                                                                       std::shared_ptr<AppDiscovery> discovery) {
  return [context = std::move(context), discovery = std::move(discovery)](const Config& config, AppIndexState& state) {
    refresh_query_engine(context, config, state, *discovery, unix_seconds_now());
  };
}

}  // namespace vemra::engine
