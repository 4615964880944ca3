// The query typed outside any search-engine session, asked of every plugin that takes part in
// root queries on the plugin query pool; the answers that came within the plugins' budgets come
// back in plugin order. Also the pool itself, and the bounded wait for one plugin call.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
// handlers and gives nothing. Runs on the query engine's thread, which waits for no plugin past
// its budget: a plugin that has not answered by then is left out (its state stays busy until
// its handler returns, so later root queries skip it).
engine::ProviderAnswer query_all_plugins(const PluginHost& host, const engine::QueryContext& context);
// One plugin's part of a root query.
engine::ProviderAnswer query_plugin_for_root(const PluginHost& host, const ScriptPlugin& plugin,
                                             const engine::QueryContext& context, std::string_view locale);

// How long a caller waits past a plugin's budget for its answer: the hook stops the handler at
// the budget, and the answer needs a moment to come back.
inline constexpr std::chrono::milliseconds kAnswerGrace{50};

// Runs `call` on the plugin query pool and waits for its value until `budget` (plus the grace)
// has passed or the program is ending (`ending`); none when it had not finished. A call left
// running goes on alone: it must own what it uses.
template <class T>
std::optional<T> call_within(std::chrono::nanoseconds budget, const std::atomic<bool>* ending,
                             std::function<T()> call);

// The command the query's first word names (compared ignoring ASCII case) and the text to send.
ResolvedCommand resolve_plugin_command(const ScriptPlugin& plugin, std::string_view query);

// "vemra-plugin-<index>".
std::string plugin_query_thread_name(std::size_t index);
// Threads of the pool for a reported processor count: at most 8, 4 when 0 is reported.
std::size_t plugin_query_pool_size(unsigned reported_processors);

inline constexpr std::chrono::milliseconds kPluginQueryThreadIdle{3000};

// The process-wide pool of plugin threads, built on the first plugin call. Threads start as tasks
// come and end when idle for a while; the rest are joined when the process exits, except those
// still inside a plugin after a short grace, which are left to end with the process.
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
  // Runs every task on the pool and waits until each has finished, the deadline has passed or
  // `ending` is set (see wake_waiters). A task still running then goes on alone, so each must
  // own what it uses. Answers, per task, whether it had finished.
  std::vector<bool> run_until(std::vector<std::function<void()>> tasks, std::chrono::steady_clock::time_point deadline,
                              const std::atomic<bool>* ending = nullptr);
  // Wakes every caller of run_until to look at its `ending` flag again.
  void wake_waiters();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The pool, built on first use.
PluginQueryPool& build_plugin_query_pool();
// Whether the pool has been built in this process.
bool plugin_query_pool_built();

template <class T>
std::optional<T> call_within(std::chrono::nanoseconds budget, const std::atomic<bool>* ending,
                             std::function<T()> call) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(budget) + kAnswerGrace;
  auto answer = std::make_shared<std::optional<T>>();
  std::vector<std::function<void()>> tasks;
  tasks.push_back([answer, call = std::move(call)] { *answer = call(); });
  if (!build_plugin_query_pool().run_until(std::move(tasks), deadline, ending).front()) return std::nullopt;
  return std::move(*answer);
}

}  // namespace vemra::plugin
