// A plugin's own Lua 5.4 state: started from the plugin folder with the scripting interface,
// kept behind a plain, non-re-entrant, poisoning mutex, and entered only through the event
// handlers the plugin registered ("__vemra_<event>" globals).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/host/plugin_files.h"
#include "plugin/host/plugin_storage.h"
#include "plugin/host/runtime_context.h"
#include "plugin/manifest.h"
#include "utils/json/value.h"
#include "utils/result.h"

struct lua_State;

namespace vemra::plugin {

// The most memory one plugin's Lua state may hold; an allocation past it fails with Lua's
// "not enough memory" in the plugin, not in the launcher.
inline constexpr std::size_t kPluginMemoryLimit = std::size_t{256} << 20;
// The most all plugins' states of one host may hold together: four plugins at their own bound,
// thousands of times what the built-in plugins hold together, and little enough that a set of
// greedy plugins leaves most of a small machine's memory to the user.
inline constexpr std::size_t kAllPluginsMemoryLimit = std::size_t{1} << 30;

struct PluginMemory;

// Owns the Lua state and the context its scripting functions read.
class PluginVm {
 public:
  PluginVm(lua_State* L, std::unique_ptr<PluginRuntimeContext> context,
           std::unique_ptr<PluginMemory> memory = nullptr);
  ~PluginVm();
  PluginVm(const PluginVm&) = delete;
  PluginVm& operator=(const PluginVm&) = delete;

  lua_State* state() const { return L_; }
  PluginRuntimeContext& context() const { return *context_; }
  // Bytes the state holds now.
  std::size_t memory_used() const;

 private:
  std::unique_ptr<PluginRuntimeContext> context_;
  std::unique_ptr<PluginMemory> memory_;  // the allocator's, so it outlives the state
  lua_State* L_;
};

class PluginVmCell;

// Holds a plugin's state for one caller. Released on destruction; a holder left by an
// exception poisons the state for every later caller.
class PluginVmGuard {
 public:
  PluginVmGuard(PluginVmGuard&& other) noexcept;
  PluginVmGuard& operator=(PluginVmGuard&&) = delete;
  PluginVmGuard(const PluginVmGuard&) = delete;
  ~PluginVmGuard();

  lua_State* state() const;
  PluginVm& vm() const;
  // Later callers fail with "plugin VM lock poisoned".
  void poison();

 private:
  friend class PluginVmCell;
  PluginVmGuard(PluginVmCell& cell, std::unique_lock<std::timed_mutex> lock);

  PluginVmCell* cell_;
  std::unique_lock<std::timed_mutex> lock_;
  int exceptions_at_start_;
};

class PluginVmCell {
 public:
  explicit PluginVmCell(std::unique_ptr<PluginVm> vm) : vm_(std::move(vm)) {}

  // Waits for the state; "plugin VM lock poisoned" when a failed holder left it.
  Result<PluginVmGuard> lock();
  // Takes the state only when it is free: none while another caller holds it.
  Result<std::optional<PluginVmGuard>> try_lock();
  // Waits for the state at most `wait`: none when it stayed busy.
  Result<std::optional<PluginVmGuard>> lock_for(std::chrono::nanoseconds wait);

 private:
  friend class PluginVmGuard;
  Error poisoned_error();

  std::timed_mutex mutex_;
  bool poisoned_ = false;  // under mutex_
  std::unique_ptr<PluginVm> vm_;
};

// Reads the entry file, builds the state with the scripting interface, runs the entry file and
// then the "initialize" handler, both within the start budget. `preferences` are the effective
// values (a JSON object). The entry file must lie inside the plugin folder once links are
// followed, and be a regular file.
Result<std::unique_ptr<PluginVm>> start_plugin_vm(const std::filesystem::path& plugin_dir,
                                                  const PluginManifest& manifest, std::string_view locale,
                                                  const json::Value& preferences,
                                                  std::shared_ptr<const PluginServices> services = nullptr);

// Whether the global "__vemra_<event>" holds any value.
Result<bool> has_plugin_handler(lua_State* L, std::string_view event);
// Calls the handler with the request (and the item and action ids where the event takes
// them) and gives its reply as bounded, compact JSON text.
Result<std::string> call_plugin_handler(lua_State* L, std::string_view event, const json::Value& request,
                                        const std::optional<std::string>& item_id = std::nullopt,
                                        const std::optional<std::string>& action_id = std::nullopt);


}  // namespace vemra::plugin
