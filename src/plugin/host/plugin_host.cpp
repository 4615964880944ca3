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
#include "plugin/host/plugin_budgets_p.h"
#include "plugin/host/plugin_pool_p.h"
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

// The status of a plugin whose start the window closed on before its starter could begin it.
constexpr std::string_view kStartNotBegun = "plugin initialization did not begin within the start-up window";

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

// What reading a folder gave: its plugin, or none when it is skipped, and the line to write about
// it (written by whoever lists the folder, so that a folder read twice is reported once).
struct FolderRead {
  std::optional<PluginFolder> folder;
  std::optional<std::string> line;
};

FolderRead read_plugin_folder(const fs::path& dir, const std::map<std::string, PluginConfig>& plugins) {
  const fs::path manifest_path = dir / "manifest.json";
  const auto facts = file_facts(manifest_path);
  if (!facts.ok() || !*facts) return {};
  if ((*facts)->size > kManifestByteLimit) return {std::nullopt, "[plugin] ignoring oversized manifest " + manifest_path.string()};
  // A FIFO or a device in place of the manifest would block start-up in the read.
  if ((*facts)->kind != FileKind::Regular) {
    return {std::nullopt, "[plugin] ignoring manifest " + manifest_path.string() + ": not a regular file"};
  }
  auto bytes = read_file_limited(manifest_path, kManifestByteLimit);
  if (!bytes.ok() || !is_valid_utf8(*bytes)) return {};
  auto manifest = read_plugin_manifest(*bytes);
  if (!manifest.ok()) {
    return {std::nullopt, "[plugin] invalid manifest " + manifest_path.string() + ": " + manifest.error().message()};
  }
  if (is_former_file_search_plugin(*manifest)) return {};
  PluginConfig config = effective_plugin_preferences(lookup_plugin_config(manifest->id, plugins), *manifest);
  return {PluginFolder{dir, std::move(manifest).value(), std::move(config)}, std::nullopt};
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

// Where the start of one folder is, as its starter and the waiting discovery see it.
enum class StartStage : std::uint8_t {
  NotBegun,  // no starter has taken it
  Reading,   // its manifest is being read
  Running,   // its plugin's code may run
  Ended,     // started, failed or skipped: listed as its starter left it
};

struct FolderStart {
  StartStage stage = StartStage::NotBegun;
  std::optional<PluginFolder> folder;  // from Running on
  std::optional<ScriptPlugin> plugin;  // Ended: none for a skipped folder
  std::optional<Error> no_starter;     // its thread could not be started
  bool starter_returned = false;
};

// Why a folder whose start the window closed on is listed failed.
Error late_start_error(const FolderStart& start) {
  if (start.no_starter) return *start.no_starter;
  // Its plugin never ran a line, so it did not run out of time.
  if (start.stage == StartStage::NotBegun) return Error(std::string(kStartNotBegun));
  return Error(std::string(interrupt_message(PluginInterrupt::StartTimedOut)));
}

}  // namespace

// The starts of one discovery. Every folder has a starter thread of its own: a start that waits
// (in C code, where it costs no CPU) holds no other, and a looping one is judged by its own CPU
// time, so every plugin begins at once and a quick one is started within the window however many
// others wait or loop. Everything here is under the mutex; threads left inside a plugin when the
// window closes keep the run alive.
struct PluginStartRun {
  std::vector<fs::path> dirs;
  std::string locale;
  std::map<std::string, PluginConfig> config;
  std::shared_ptr<const PluginServices> services;
  Clock::time_point window_end;

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<FolderStart> starts;  // sized before the first starter
  std::size_t settled = 0;          // folders Ended or without a starter
  // Every starter exists before any start begins: a start that loops from its first line could
  // otherwise hold the thread that is still making the starters of the others.
  bool released = false;
  bool closed = false;  // discovery has listed every folder: no starter changes any
};

// Starters still inside a plugin's start when the window closed. Each ends at its plugin's next
// instruction, or when the C call it waits in returns (at the program's end transfers stop).
struct PluginStartThreads {
  std::shared_ptr<PluginStartRun> run;
  std::vector<std::pair<std::size_t, std::thread>> threads;

  PluginStartThreads() = default;
  PluginStartThreads(const PluginStartThreads&) = delete;
  PluginStartThreads& operator=(const PluginStartThreads&) = delete;
  ~PluginStartThreads() { join_within(kPoolStopGrace); }

  // Joins the starters that return within `grace`. One still in C code past it is not waited
  // for (no interrupt reaches it there); it keeps the run alive and ends with the process.
  void join_within(std::chrono::milliseconds grace) {
    if (threads.empty()) return;
    std::vector<std::thread> ended;
    {
      std::unique_lock lock(run->mutex);
      const auto all_returned = [&] {
        return std::all_of(threads.begin(), threads.end(),
                           [&](const auto& t) { return run->starts[t.first].starter_returned; });
      };
      run->changed.wait_for(lock, grace, all_returned);
      for (auto& [k, thread] : threads) {
        if (run->starts[k].starter_returned) {
          ended.push_back(std::move(thread));
        } else {
          thread.detach();
        }
      }
      threads.clear();
    }
    for (std::thread& thread : ended) thread.join();
  }
};

namespace {

void settle(PluginStartRun& run, FolderStart& start) {
  start.stage = StartStage::Ended;
  ++run.settled;
  run.changed.notify_all();
}

// The start of folder k, on its own starter thread.
void run_start(PluginStartRun& run, std::size_t k) {
  FolderStart& start = run.starts[k];
  {
    std::unique_lock lock(run.mutex);
    run.changed.wait(lock, [&] { return run.released; });
    // No start begins after the window: its plugin is listed without having run a line.
    if (run.closed || Clock::now() >= run.window_end) return;
    start.stage = StartStage::Reading;
  }
  FolderRead read = read_plugin_folder(run.dirs[k], run.config);
  {
    std::lock_guard lock(run.mutex);
    if (run.closed) return;  // listed late, the folder read again there
    if (read.line) write_plugin_line(*read.line);
    if (!read.folder) {
      settle(run, start);
      return;
    }
    start.folder = *read.folder;
    start.stage = StartStage::Running;
  }
  ScriptPlugin plugin = plugin_record(*read.folder);
  const Result<void> started = start_plugin(plugin, *read.folder, run.locale, run.services, run.window_end);
  std::lock_guard lock(run.mutex);
  if (run.closed) return;  // listed late
  if (!started.ok()) record_start_failure(plugin, started.error());
  start.plugin = std::move(plugin);
  settle(run, start);
}

// Starts the plugins of `run` side by side and gives their records in folder order (none for a
// skipped folder). Start-up waits until every start has ended or the window has closed; every
// folder a starter took is listed, a start still running then as timed out. Starters that have
// returned are joined; the others are left in `left`.
std::vector<std::optional<ScriptPlugin>> start_plugins(const std::shared_ptr<PluginStartRun>& run,
                                                        PluginStartThreads& left) {
  const std::size_t n = run->dirs.size();
  run->starts.resize(n);
  std::vector<std::thread> starters(n);
  for (std::size_t k = 0; k < n; ++k) {
    try {
      starters[k] = start_named_thread("vemra-plugin-start", [run, k] {
        run_start(*run, k);
        std::lock_guard lock(run->mutex);
        run->starts[k].starter_returned = true;
        run->changed.notify_all();
      });
    } catch (const std::system_error& e) {
      std::lock_guard lock(run->mutex);
      run->starts[k].no_starter = Error::from_errno(e.code().value()).context("start the plugin's thread");
      ++run->settled;
    }
  }
  std::vector<std::optional<ScriptPlugin>> out(n);
  std::vector<std::pair<std::size_t, Error>> late;  // listed failed, read here unless known
  {
    std::unique_lock lock(run->mutex);
    run->released = true;
    run->changed.notify_all();
    run->changed.wait_until(lock, run->window_end, [&] { return run->settled == n; });
    run->closed = true;
    for (std::size_t k = 0; k < n; ++k) {
      FolderStart& start = run->starts[k];
      if (start.stage == StartStage::Ended) {
        out[k] = std::move(start.plugin);
        continue;
      }
      if (start.folder) out[k] = plugin_record(*start.folder);
      late.emplace_back(k, late_start_error(start));
    }
  }
  for (auto& [k, error] : late) {
    if (!out[k]) {
      // Its starter has not read the folder (or not yet said so); no plugin code runs here.
      FolderRead read = read_plugin_folder(run->dirs[k], run->config);
      if (read.line) write_plugin_line(*read.line);
      if (read.folder) out[k] = plugin_record(*read.folder);
    }
    if (out[k]) record_start_failure(*out[k], error);
  }
  std::vector<std::thread> returned;
  {
    std::lock_guard lock(run->mutex);
    for (std::size_t k = 0; k < n; ++k) {
      if (!starters[k].joinable()) continue;
      if (run->starts[k].starter_returned) {
        returned.push_back(std::move(starters[k]));
      } else {
        left.threads.emplace_back(k, std::move(starters[k]));
      }
    }
  }
  for (std::thread& starter : returned) starter.join();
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
  auto run = std::make_shared<PluginStartRun>();
  run->dirs = std::move(dirs);
  run->locale = locale;
  run->config = plugins;
  run->services = services;
  run->window_end = Clock::now() + kPluginStartWindow;
  host.start_threads = std::make_shared<PluginStartThreads>();
  host.start_threads->run = run;
  for (std::optional<ScriptPlugin>& plugin : start_plugins(run, *host.start_threads)) {
    if (plugin) host.plugins.push_back(std::move(*plugin));
  }
  std::stable_sort(host.plugins.begin(), host.plugins.end(),
                   [](const ScriptPlugin& a, const ScriptPlugin& b) { return a.manifest.id < b.manifest.id; });
  if (!host.plugins.empty()) {
    write_plugin_line("[plugin] discovered " + std::to_string(host.plugins.size()) + " script plugin(s)");
  }
  return host;
}

void stop_plugin_handlers(const PluginHost& host) {
  host.ending->store(true, std::memory_order_relaxed);
  if (plugin_query_pool_built()) build_plugin_query_pool().wake_waiters();
  if (host.start_threads) host.start_threads->join_within(kPoolStopGrace);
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
  const std::optional<PluginIdParts> parts = split_plugin_id(result_id);
  if (!parts) return nullptr;
  for (const ScriptPlugin& plugin : host.plugins) {
    if (plugin.is_enabled() && plugin.manifest.id == parts->plugin_id) return &plugin;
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
