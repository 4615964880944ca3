// The script plugins found at start-up and the live state of each: enabled flag, weight,
// preferences, trigger words, status and Lua state. Discovery builds the host once; settings
// changes are applied to the existing records. A copy of a host shares every plugin's live
// state and its locale.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config.h"
#include "core/engine/query_context.h"
#include "plugin/host/plugin_vm.h"
#include "plugin/host/runtime_context.h"
#include "utils/guarded.h"
#include "plugin/manifest.h"
#include "plugin/plugin_reply.h"
#include "plugin/protocol.h"
#include "utils/result.h"

namespace vemra::plugin {

enum class PluginState : std::uint8_t { Ready, Disabled, Error };

struct PluginStatus {
  PluginState state = PluginState::Ready;
  std::optional<std::string> last_method;
  std::optional<std::string> last_error;  // outermost message only
  std::uint64_t last_query_ms = 0;
  std::uint64_t last_result_count = 0;
  std::uint64_t limit_hits = 0;
  std::uint32_t error_count = 0;  // saturates
  friend bool operator==(const PluginStatus&, const PluginStatus&) = default;
};

using CommandWords = std::map<std::string, std::vector<std::string>>;

// The keystroke of a plugin session being answered: its query, empty state and engine icon share
// one session budget, which ends at `deadline`.
struct SessionKeystroke {
  std::optional<engine::QueryContext> run;  // none: asked outside a session query
  std::chrono::steady_clock::time_point deadline;
};

// One discovered plugin. The shared fields are reference-counted and locked one at a time;
// copying a record shares them.
struct ScriptPlugin {
  std::filesystem::path dir;
  PluginManifest manifest;
  std::shared_ptr<std::atomic<bool>> enabled = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<std::atomic<std::int32_t>> weight = std::make_shared<std::atomic<std::int32_t>>(0);
  std::shared_ptr<Guarded<PluginPreferences>> preferences = std::make_shared<Guarded<PluginPreferences>>();
  std::shared_ptr<Guarded<CommandWords, GuardLock::ReaderWriter>> command_words =
      std::make_shared<Guarded<CommandWords, GuardLock::ReaderWriter>>();
  std::shared_ptr<Guarded<PluginStatus>> status = std::make_shared<Guarded<PluginStatus>>();
  std::shared_ptr<Guarded<SessionKeystroke>> keystroke = std::make_shared<Guarded<SessionKeystroke>>();
  // Absent when the state failed to start.
  std::shared_ptr<PluginVmCell> vm;
  bool has_detail_handler = false;

  bool is_enabled() const { return enabled->load(std::memory_order_relaxed); }
  // A copy of the status; the default status when its lock is poisoned.
  PluginStatus status_snapshot() const;
};

struct PluginStartThreads;

struct PluginHost {
  std::vector<ScriptPlugin> plugins;  // ascending manifest id
  std::shared_ptr<Guarded<std::string>> locale = std::make_shared<Guarded<std::string>>("en");
  // The services' end-of-program flag that every plugin's state reads.
  std::shared_ptr<std::atomic<bool>> ending = std::make_shared<std::atomic<bool>>(false);
  // Discovery's threads still inside a plugin's start: joined by stop_plugin_handlers, or when
  // the last copy of the host goes.
  std::shared_ptr<PluginStartThreads> start_threads;
};

// Finds the plugin folders, reads their manifests, merges their settings, starts every
// plugin's Lua state (disabled ones too) and sorts the list by id. Never fails; problems are
// single "[plugin]" lines on the error stream. Runs once, on the main thread, after the
// configuration is loaded and before the query engine is built. `services` lends every plugin
// the application's outside services (null: none).
PluginHost discover_plugins(std::string_view language, const std::map<std::string, PluginConfig>& plugins,
                            std::shared_ptr<const PluginServices> services = nullptr);

// For the end of the program: every handler still running, of any plugin and event, stops at its
// next hook ("plugin stopped: the program is ending"), and every later call fails the same way.
// Threads that wait for a plugin's state or answer can then be joined; discovery's starters are
// joined here, waiting a moment for those still in a plugin's C code.
void stop_plugin_handlers(const PluginHost& host);

// The folders searched for plugins, in order.
std::vector<std::filesystem::path> plugin_roots();

PluginConfig lookup_plugin_config(std::string_view plugin_id, const std::map<std::string, PluginConfig>& plugins);
PluginConfig effective_plugin_preferences(PluginConfig config, const PluginManifest& manifest);
CommandWords custom_command_action_words(const PluginManifest& manifest, const PluginConfig& config);

// Applies a changed configuration to the existing plugins without entering Lua; runs on the
// search worker thread.
void reapply_plugin_settings(const PluginHost& host, const std::map<std::string, PluginConfig>& plugins);

std::vector<std::string> command_action_words(const ScriptPlugin& plugin, const PluginCommand& command);
PluginPreferences current_plugin_preferences(const ScriptPlugin& plugin);

void mark_plugin_ready(const ScriptPlugin& plugin, std::string_view method);
void mark_plugin_error(const ScriptPlugin& plugin, std::string_view method, const Error& error);

// The enabled plugin named by a result id "plugin:<plugin id>:<item id>", first in list order.
const ScriptPlugin* find_plugin_by_id(const PluginHost& host, std::string_view result_id);
Result<const ScriptPlugin*> find_enabled_plugin(const ScriptPlugin* plugin, std::string_view message);
Result<std::shared_ptr<PluginVmCell>> plugin_vm_or_error(const std::shared_ptr<PluginVmCell>& vm);
Result<PluginDetailView> detail_or_error(DetailResponse response);

// Writes "<prefix> <error chain>" as one line on the error stream.
void write_plugin_line(std::string_view line);

}  // namespace vemra::plugin
