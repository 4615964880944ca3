// One "query" request to one plugin: the state is taken for the call, the calling thread gets
// an interrupt context (the run's query context and the time limit) that an instruction-count
// hook checks every 10,000 instructions, and the reply is checked and turned into search results.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/query_context.h"
#include "core/model/history.h"
#include "core/model/plugin_values.h"
#include "core/model/search_result.h"
#include "plugin/host/plugin_host.h"
#include "plugin/host/runtime_context.h"
#include "plugin/plugin_item.h"
#include "plugin/protocol.h"
#include "utils/result.h"

struct lua_State;
struct lua_Debug;

namespace vemra::plugin {

inline constexpr int kQueryHookInstructions = 10000;
// How long a plugin's entry file, its "initialize" handler and the detail probe may run at start.
inline constexpr std::chrono::milliseconds kPluginStartBudget{1000};

struct PluginQueryContext {
  // The run the query belongs to: once it is invalidated the handler is stopped.
  std::optional<engine::QueryContext> query;
  std::optional<std::chrono::nanoseconds> timeout;  // absent: no limit
  std::optional<std::chrono::steady_clock::time_point> started;  // filled in by run_plugin_query
};

// A query's answer: the plugin's results, or how the query was stopped (then none).
struct PluginQueryAnswer {
  engine::QueryOutcome outcome = engine::QueryOutcome::Completed;
  std::vector<SearchResult> results;
};

struct PluginQueryRequest {
  std::optional<std::string> command_id;
  std::vector<EngineSearchRecord> search_history;
  std::optional<SearchEngineSession> session;
  std::uint64_t offset = 0;
  std::uint64_t limit = kRootQueryLimit;
  std::optional<PluginQueryContext> interrupt;
};

// Results in the order of the plugin's items, a cancelled or timed-out answer, or an error. A
// query without a command gives an empty list, not an error, when the plugin's state is busy.
// Changes no plugin status.
Result<PluginQueryAnswer> run_plugin_query(const ScriptPlugin& plugin, std::string_view query,
                                                   std::string_view locale, const PluginQueryRequest& request);
// The query request object the handler receives.
json::Value plugin_query_request_value(const ScriptPlugin& plugin, std::string_view request_id,
                                       std::string_view query, std::string_view locale,
                                       const PluginQueryRequest& request);

// The count hook that stops a handler whose query was superseded or ran out of time. It stays
// installed from the start of the state on: coroutines take the hook of the thread that creates
// them, so one made before a query (or a coroutine.wrap) cannot escape the limit. Outside a
// query the calling thread has no context and the hook does nothing. Once it has raised, it
// raises again at every instruction of that Lua thread until the handler returns, so a handler
// that catches the error (pcall, xpcall) cannot go on.
void plugin_query_hook(lua_State* L, lua_Debug* ar);
void install_plugin_query_hook(lua_State* L);
// Wraps coroutine.resume, coroutine.wrap and coroutine.close of the state so that a coroutine
// stopped by the interrupt stops the thread that resumed it as well.
void install_coroutine_interrupt_guards(lua_State* L);

void record_plugin_query_stats(const ScriptPlugin& plugin, std::chrono::nanoseconds elapsed, std::uint64_t count,
                               std::uint64_t limit);

// What a thread's interrupt slot holds while a query (or a plugin's start) runs on it.
struct InterruptSlot {
  PluginQueryContext context;
  bool is_start = false;  // the context is a plugin's start budget, not a query
  std::optional<PluginInterrupt> raised;
};

// Puts a context into the calling thread's slot while it lives and restores the slot's
// earlier content afterwards.
class ScopedQueryContext {
 public:
  explicit ScopedQueryContext(PluginQueryContext context);
  ~ScopedQueryContext();
  ScopedQueryContext(const ScopedQueryContext&) = delete;
  ScopedQueryContext& operator=(const ScopedQueryContext&) = delete;

  // The first interrupt found while this context was the thread's, if any.
  std::optional<PluginInterrupt> interrupted() const;

 private:
  std::optional<InterruptSlot> previous_;
};

// The start of a plugin on the calling thread: while it lives the chunk and the handlers it
// runs stop after `budget` with "plugin initialization timed out", and no scripting function
// can lift that limit.
class ScopedStartBudget {
 public:
  explicit ScopedStartBudget(std::chrono::nanoseconds budget = kPluginStartBudget);
  ~ScopedStartBudget();
  ScopedStartBudget(const ScopedStartBudget&) = delete;
  ScopedStartBudget& operator=(const ScopedStartBudget&) = delete;

 private:
  ScopedQueryContext context_;
};

}  // namespace vemra::plugin
