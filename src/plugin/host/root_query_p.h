// The query typed outside any search-engine session, asked of every plugin that takes part in
// root queries: on the plugin query pool when two or more do, in turn on the calling thread
// otherwise; answers come back in plugin order.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/query_context.h"
#include "core/engine/search_provider.h"
#include "plugin/host/plugin_host.h"

namespace vemra::plugin {

inline constexpr std::chrono::milliseconds kRootQueryBudget{150};
inline constexpr std::chrono::milliseconds kCommandQueryBudget{750};

struct ResolvedCommand {
  std::string text;  // what the plugin is sent
  std::optional<std::string> command_id;
  friend bool operator==(const ResolvedCommand&, const ResolvedCommand&) = default;
};

// Asks every enabled plugin that takes part in root queries with the context's text; never
// fails (a failing plugin is logged and gives nothing). An invalidated context stops running
// handlers and gives nothing. Runs on the query engine's thread.
engine::ProviderAnswer query_all_plugins(const PluginHost& host, const engine::QueryContext& context);
// One plugin's part of a root query.
engine::ProviderAnswer query_plugin_for_root(const PluginHost& host, const ScriptPlugin& plugin,
                                             const engine::QueryContext& context, std::string_view locale);
// The in-turn form for the given plugins, appended in order.
engine::ProviderAnswer collect_root_plugin_results(const PluginHost& host,
                                                   const std::vector<const ScriptPlugin*>& plugins,
                                                   const engine::QueryContext& context, std::string_view locale);

// The command the query's first word names (compared ignoring ASCII case) and the text to send.
ResolvedCommand resolve_plugin_command(const ScriptPlugin& plugin, std::string_view query);

// "vemra-plugin-<index>".
std::string plugin_query_thread_name(std::size_t index);
// Threads of the pool for a reported processor count: at most 8, 4 when 0 is reported.
std::size_t plugin_query_pool_size(unsigned reported_processors);

inline constexpr std::chrono::milliseconds kPluginQueryThreadIdle{3000};

// The process-wide pool of plugin query threads, built on the first root query with two or
// more taking-part plugins. Threads start as tasks come and end when idle for a while; the rest
// are joined when the process exits.
class PluginQueryPool {
 public:
  explicit PluginQueryPool(std::size_t threads, std::chrono::milliseconds idle = kPluginQueryThreadIdle);
  ~PluginQueryPool();
  PluginQueryPool(const PluginQueryPool&) = delete;
  PluginQueryPool& operator=(const PluginQueryPool&) = delete;

  // The most threads that run at once.
  std::size_t size() const;
  // Threads alive now, busy or idle.
  std::size_t live_threads() const;
  // Runs every task on the pool and returns when all of them have finished.
  void run_all(std::vector<std::function<void()>> tasks);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The pool, built on first use.
PluginQueryPool& build_plugin_query_pool();
// Whether the pool has been built in this process.
bool plugin_query_pool_built();

}  // namespace vemra::plugin
