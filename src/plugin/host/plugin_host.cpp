#include "platform/known_folders.h"
#include "plugin/host/plugin_host.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "core/model/plugin_values.h"
#include "plugin/host/query_interrupt_p.h"
#include "utils/bounded_read.h"
#include "utils/error_stream.h"
#include "utils/file_access.h"
#include "utils/native_path.h"
#include "utils/text.h"
#include "utils/thread_name.h"
#include "utils/translation.h"
#include "utils/utf8.h"

namespace vemra::plugin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Threads that start plugins at once; more plugins than this wait for a free one, within the same
// window.
constexpr std::size_t kPluginStartThreads = 64;

// The file-search plugin that earlier versions shipped; its work is built in now.
bool is_former_file_search_plugin(const PluginManifest& manifest) {
  if (!equals_ignore_ascii_case(manifest.id, "everything")) return false;
  if (std::find(manifest.permissions.begin(), manifest.permissions.end(), "file_search") ==
      manifest.permissions.end()) {
    return false;
  }
  return std::any_of(manifest.commands.begin(), manifest.commands.end(),
                     [](const PluginCommand& c) { return c.id == "search"; });
}

json::Value preferences_object(const PluginPreferences& preferences) {
  json::Value::Object out;
  for (const auto& [key, value] : preferences) out.set(key, value);
  return json::Value(std::move(out));
}

PluginStatus new_status(bool enabled) {
  PluginStatus status;
  status.state = enabled ? PluginState::Ready : PluginState::Disabled;
  return status;
}

// A listed folder's manifest and settings, read before any of its code runs.
struct PluginFolder {
  fs::path dir;
  PluginManifest manifest;
  PluginConfig config;  // effective
};

// One listed folder, or none when it is skipped.
std::optional<PluginFolder> read_plugin_folder(const fs::path& dir, const std::map<std::string, PluginConfig>& plugins) {
  const fs::path manifest_path = dir / "manifest.json";
  const auto facts = file_facts(manifest_path);
  if (!facts.ok() || !*facts) return std::nullopt;
  if ((*facts)->size > kManifestByteLimit) {
    write_plugin_line("[plugin] ignoring oversized manifest " + manifest_path.string());
    return std::nullopt;
  }
  // A FIFO or a device in place of the manifest would block start-up in the read.
  if ((*facts)->kind != FileKind::Regular) {
    write_plugin_line("[plugin] ignoring manifest " + manifest_path.string() + ": not a regular file");
    return std::nullopt;
  }
  auto bytes = read_file_limited(manifest_path, kManifestByteLimit);
  if (!bytes.ok() || !is_valid_utf8(*bytes)) return std::nullopt;
  auto manifest = read_plugin_manifest(*bytes);
  if (!manifest.ok()) {
    write_plugin_line("[plugin] invalid manifest " + manifest_path.string() + ": " + manifest.error().message());
    return std::nullopt;
  }
  if (is_former_file_search_plugin(*manifest)) return std::nullopt;
  PluginConfig config = effective_plugin_preferences(lookup_plugin_config(manifest->id, plugins), *manifest);
  return PluginFolder{dir, std::move(manifest).value(), std::move(config)};
}

// The plugin's record as its settings make it, without a Lua state.
ScriptPlugin plugin_record(const PluginFolder& folder) {
  ScriptPlugin plugin;
  plugin.dir = folder.dir;
  plugin.manifest = folder.manifest;
  plugin.enabled->store(folder.config.enabled);
  plugin.weight->store(folder.config.weight);
  plugin.preferences->set(folder.config.preferences);
  plugin.command_words->set(custom_command_action_words(plugin.manifest, folder.config));
  plugin.status->set(new_status(folder.config.enabled));
  return plugin;
}

void record_start_failure(ScriptPlugin& plugin, const Error& error) {
  plugin.status->with([&](PluginStatus& status) {
    status.state = PluginState::Error;
    status.last_method = "initialize";
    status.last_error = plugin_message(error.message());
    status.error_count = 1;
  });
  write_plugin_line("[plugin:" + plugin.manifest.id + "] embedded start failed: " + error.chain());
}

// Starts the plugin's Lua state and probes it for a detail handler, all within one start budget
// that ends at the latest at `window_end`.
Result<void> start_plugin(ScriptPlugin& plugin, const PluginFolder& folder, const std::string& locale,
                          const std::shared_ptr<const PluginServices>& services, Clock::time_point window_end) {
  ScopedStartBudget budget(kPluginStartBudget, window_end);
  VEMRA_TRY_ASSIGN(std::unique_ptr<PluginVm> vm,
                   start_plugin_vm(folder.dir, plugin.manifest, locale, preferences_object(folder.config.preferences),
                                   services));
  auto cell = std::make_shared<PluginVmCell>(std::move(vm));
  if (auto guard = cell->lock(); guard.ok()) {
    // The read runs the plugin's own code when it gave the globals a metatable.
    auto has_detail = has_plugin_handler(guard->state(), "detail");
    plugin.has_detail_handler = has_detail.ok() && *has_detail;
  }
  if (const auto late = budget.interrupted()) return Error(std::string(interrupt_message(*late)));
  plugin.vm = std::move(cell);
  return {};
}

// The starts of one discovery, shared by its starter threads; a thread left inside a plugin's C
// code keeps it alive.
struct StartRun {
  std::vector<fs::path> dirs;
  std::string locale;
  std::map<std::string, PluginConfig> config;
  std::shared_ptr<const PluginServices> services;
  Clock::time_point window_end;

  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;
  std::size_t finished_count = 0;
  bool closed = false;  // the window has closed: what still runs is listed failed
  // Per folder, under the mutex.
  std::vector<std::optional<PluginFolder>> folders;
  std::vector<std::optional<ScriptPlugin>> loaded;
  std::vector<bool> finished;
};

void run_starts(const std::shared_ptr<StartRun>& run) {
  for (;;) {
    std::size_t k = 0;
    {
      std::lock_guard lock(run->mutex);
      if (run->closed || run->next >= run->dirs.size()) return;
      k = run->next++;
    }
    std::optional<PluginFolder> folder = read_plugin_folder(run->dirs[k], run->config);
    std::optional<ScriptPlugin> plugin;
    Result<void> started;
    if (folder) {
      {
        std::lock_guard lock(run->mutex);
        run->folders[k] = *folder;
      }
      plugin = plugin_record(*folder);
      started = start_plugin(*plugin, *folder, run->locale, run->services, run->window_end);
    }
    std::lock_guard lock(run->mutex);
    // After the window the plugin has been listed failed already.
    if (run->closed) return;
    if (!started.ok()) record_start_failure(*plugin, started.error());
    run->loaded[k] = std::move(plugin);
    run->finished[k] = true;
    ++run->finished_count;
    run->changed.notify_all();
  }
}

// Starts the plugins of `dirs` side by side and gives their records in folder order (none for a
// skipped folder). Start-up waits until every start has ended or the window has closed; a start
// still running then is listed failed, and its thread is not waited for.
std::vector<std::optional<ScriptPlugin>> start_plugins(const std::shared_ptr<StartRun>& run) {
  const std::size_t n = run->dirs.size();
  run->folders.resize(n);
  run->loaded.resize(n);
  run->finished.assign(n, false);
  std::vector<std::thread> starters;
  for (std::size_t i = 0; i < std::min(n, kPluginStartThreads); ++i) {
    starters.push_back(start_named_thread("vemra-plugin-start", [run] { run_starts(run); }));
  }
  std::vector<std::optional<ScriptPlugin>> out(n);
  std::vector<bool> late(n, false);
  {
    std::unique_lock lock(run->mutex);
    run->changed.wait_until(lock, run->window_end, [&] { return run->finished_count == n; });
    run->closed = true;
    for (std::size_t k = 0; k < n; ++k) {
      if (run->finished[k]) {
        out[k] = std::move(run->loaded[k]);
      } else if (run->folders[k] || k >= run->next) {
        late[k] = true;
      }
    }
    // A folder no starter reached is read here; its plugin's code never runs.
    for (std::size_t k = run->next; k < n; ++k) run->folders[k] = read_plugin_folder(run->dirs[k], run->config);
    for (std::size_t k = 0; k < n; ++k) {
      if (late[k] && run->folders[k]) out[k] = plugin_record(*run->folders[k]);
    }
  }
  const bool all_ended = std::all_of(run->finished.begin(), run->finished.end(), [](bool f) { return f; });
  for (std::thread& starter : starters) {
    if (all_ended) {
      starter.join();
    } else {
      // Some starter is still inside a plugin; the others end at once, but which is which is
      // not worth tracking: none of them is waited for.
      starter.detach();
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (out[k] && late[k]) record_start_failure(*out[k], Error(std::string(interrupt_message(PluginInterrupt::StartTimedOut))));
  }
  return out;
}

}  // namespace

void write_plugin_line(std::string_view line) {
  std::string out = cut_to_bytes(line, kPluginLineBytes);
  out += '\n';
  write_error_line(out);
}

PluginStatus ScriptPlugin::status_snapshot() const { return status->get().value_or(PluginStatus{}); }

std::vector<fs::path> plugin_roots() {
  std::vector<fs::path> roots{fs::path("plugins")};
  if (const auto portable = env_path("VEMRA_PORTABLE_DIR")) {
    roots.push_back(*portable / "data" / "plugins");
  } else if (auto local = platform::local_app_data_dir()) {
    roots.push_back(*local / "Vemra" / "plugins");
    roots.push_back(*local / "Zarvo" / "plugins");
  }
  std::error_code ec;
  if (!fs::is_directory("plugins", ec)) {
    if (auto bundled = env_path("VEMRA_BUNDLED_PLUGIN_DIR")) roots.push_back(std::move(*bundled));
  }
  return roots;
}

PluginHost discover_plugins(std::string_view language, const std::map<std::string, PluginConfig>& plugins,
                            std::shared_ptr<const PluginServices> services) {
  const std::string locale = resolve_ui_language(language);
  PluginHost host;
  host.locale->set(locale);
  // One set of services for every state, so that one flag stops them all.
  if (!services) services = std::make_shared<const PluginServices>();
  host.ending = services->ending;
  std::vector<fs::path> dirs;
  for (const fs::path& root : plugin_roots()) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      dirs.push_back(root / it->path().filename());
    }
  }
  // Plugins start side by side: start-up waits for one start window however many plugins use
  // their budgets up, and never past it.
  auto run = std::make_shared<StartRun>();
  run->dirs = std::move(dirs);
  run->locale = locale;
  run->config = plugins;
  run->services = services;
  run->window_end = Clock::now() + kPluginStartWindow;
  for (std::optional<ScriptPlugin>& plugin : start_plugins(run)) {
    if (plugin) host.plugins.push_back(std::move(*plugin));
  }
  std::stable_sort(host.plugins.begin(), host.plugins.end(),
                   [](const ScriptPlugin& a, const ScriptPlugin& b) { return a.manifest.id < b.manifest.id; });
  if (!host.plugins.empty()) {
    write_plugin_line("[plugin] discovered " + std::to_string(host.plugins.size()) + " script plugin(s)");
  }
  return host;
}

PluginInterrupt unanswered_call(const PluginHost& host, PluginInterrupt timeout) {
  return host.ending->load(std::memory_order_relaxed) ? PluginInterrupt::ProgramEnding : timeout;
}

PluginConfig lookup_plugin_config(std::string_view plugin_id, const std::map<std::string, PluginConfig>& plugins) {
  if (auto it = plugins.find(std::string(plugin_id)); it != plugins.end()) return it->second;
  // The translation plugin was published under another id before.
  if (plugin_id == "google-translate") {
    if (auto it = plugins.find("tencent-translate"); it != plugins.end()) return it->second;
  }
  return PluginConfig{};
}

PluginConfig effective_plugin_preferences(PluginConfig config, const PluginManifest& manifest) {
  for (const PluginPreference& preference : manifest.preferences) {
    config.preferences.try_emplace(preference.key, preference.default_value);
  }
  return config;
}

CommandWords custom_command_action_words(const PluginManifest& manifest, const PluginConfig& config) {
  CommandWords words;
  for (const PluginCommand& command : manifest.commands) {
    if (!command.customizable_action_words) continue;
    if (auto it = config.command_action_words.find(command.id); it != config.command_action_words.end()) {
      words[command.id] = it->second;
    }
  }
  return words;
}

void reapply_plugin_settings(const PluginHost& host, const std::map<std::string, PluginConfig>& plugins) {
  for (const ScriptPlugin& plugin : host.plugins) {
    const PluginConfig config =
        effective_plugin_preferences(lookup_plugin_config(plugin.manifest.id, plugins), plugin.manifest);
    plugin.enabled->store(config.enabled);
    plugin.weight->store(config.weight);
    plugin.status->with([&](PluginStatus& status) {
      if (!config.enabled) {
        status.state = PluginState::Disabled;
      } else {
        status.state = status.last_error ? PluginState::Error : PluginState::Ready;
      }
    });
    plugin.preferences->set(config.preferences);
    plugin.command_words->set(custom_command_action_words(plugin.manifest, config));
  }
}

std::vector<std::string> command_action_words(const ScriptPlugin& plugin, const PluginCommand& command) {
  if (command.customizable_action_words) {
    if (auto words = plugin.command_words->get()) {
      if (auto it = words->find(command.id); it != words->end()) return it->second;
    }
  }
  return command.action_words;
}

PluginPreferences current_plugin_preferences(const ScriptPlugin& plugin) {
  return plugin.preferences->get().value_or(PluginPreferences{});
}

void mark_plugin_ready(const ScriptPlugin& plugin, std::string_view method) {
  plugin.status->with([&](PluginStatus& status) {
    status.state = PluginState::Ready;
    status.last_method = std::string(method);
    status.last_error.reset();
  });
}

void mark_plugin_error(const ScriptPlugin& plugin, std::string_view method, const Error& error) {
  plugin.status->with([&](PluginStatus& status) {
    status.state = PluginState::Error;
    status.last_method = std::string(method);
    status.last_error = plugin_message(error.message());
    if (status.error_count < std::numeric_limits<std::uint32_t>::max()) ++status.error_count;
  });
}

const ScriptPlugin* find_plugin_by_id(const PluginHost& host, std::string_view result_id) {
  if (!result_id.starts_with(kPluginIdPrefix)) return nullptr;
  const std::string_view rest = result_id.substr(kPluginIdPrefix.size());
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return nullptr;
  const std::string_view plugin_id = rest.substr(0, colon);
  for (const ScriptPlugin& plugin : host.plugins) {
    if (plugin.is_enabled() && plugin.manifest.id == plugin_id) return &plugin;
  }
  return nullptr;
}

Result<const ScriptPlugin*> find_enabled_plugin(const ScriptPlugin* plugin, std::string_view message) {
  if (plugin == nullptr) return Error(std::string(message));
  return plugin;
}

Result<std::shared_ptr<PluginVmCell>> plugin_vm_or_error(const std::shared_ptr<PluginVmCell>& vm) {
  if (!vm) return Error("plugin is not initialized");
  return vm;
}

Result<PluginDetailView> detail_or_error(DetailResponse response) {
  if (!response.detail) return Error("plugin detail response is missing detail");
  return std::move(*response.detail);
}

}  // namespace vemra::plugin
