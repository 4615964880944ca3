// What stops a plugin's handler: the query context and time limit of the call running on a
// thread, the instruction-count hook that checks them, and the guards that keep a caught
// interrupt from being ignored.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/engine/query_context.h"
#include "plugin/host/plugin_budgets_p.h"
#include "utils/json/value.h"
#include "utils/result.h"
#include "utils/thread_cpu_clock.h"

struct lua_State;
struct lua_Debug;

namespace vemra::plugin {

inline constexpr int kQueryHookInstructions = 10000;

// Why a plugin's handler was stopped.
enum class PluginInterrupt : std::uint8_t {
  Cancelled,
  QueryTimedOut,
  StartTimedOut,
  ActionTimedOut,
  DetailTimedOut,
  ProgramEnding
};
// The message raised in the plugin: "plugin query cancelled", "plugin query timed out",
// "plugin initialization timed out", "plugin action timed out", "plugin detail timed out",
// "plugin stopped: the program is ending".
std::string_view interrupt_message(PluginInterrupt interrupt);

// The interrupt of the query that runs a handler on the calling thread: cancelled when its run
// was invalidated, timed out past its time limit, else nothing (also when no query runs on this
// thread).
std::optional<PluginInterrupt> check_plugin_query_interrupt();
// Lifts the time limit of the calling thread's query; an abandoned run still stops it.
void clear_query_deadline();
// What stops the handler running on `L` now: the end of the program stops every handler, of any
// event, on any thread; otherwise the calling thread's query interrupt. The state must have its
// runtime context installed.
std::optional<PluginInterrupt> check_plugin_interrupt(lua_State* L);
// Raises that interrupt, if any, as a Lua error on `L` and keeps raising it at every instruction
// of that Lua thread; returns when there is none. Every scripting function calls it on entry (a
// loop over one call runs too few instructions for the count hook), and long host work between
// its steps.
void raise_pending_interrupt(lua_State* L);

struct PluginQueryContext {
  // The run the query belongs to: once it is invalidated the handler is stopped.
  std::optional<engine::QueryContext> query;
  std::optional<std::chrono::nanoseconds> timeout;  // absent: no limit
  std::optional<std::chrono::steady_clock::time_point> started;  // filled in by run_plugin_query
};

// The count hook that stops a handler whose run was abandoned or ran out of time, or any handler
// once the program is ending (`check_plugin_interrupt`). It stays installed from the start of
// the state on: coroutines take the hook of the thread that creates them, so one made before a
// query (or a coroutine.wrap) cannot escape the limit. Outside a query the calling thread has no
// context and the hook does nothing until the program ends. Once it has raised, it
// raises again at every instruction of that Lua thread until the handler returns, so a handler
// that catches the error (pcall, xpcall) cannot go on.
void plugin_query_hook(lua_State* L, lua_Debug* ar);
void install_plugin_query_hook(lua_State* L);

// Around one plugin call on `L`: when the call ends, the hook is back at its usual pace. After a
// raise it fires at every instruction; it would slow down again by itself, but only at its next
// check, on the first instruction of the state's next call.
class ScopedHookPace {
 public:
  explicit ScopedHookPace(lua_State* L) : L_(L) {}
  ~ScopedHookPace() { install_plugin_query_hook(L_); }
  ScopedHookPace(const ScopedHookPace&) = delete;
  ScopedHookPace& operator=(const ScopedHookPace&) = delete;

 private:
  lua_State* L_;
};
// Wraps coroutine.resume, coroutine.wrap and coroutine.close of the state so that a coroutine
// stopped by the interrupt stops the thread that resumed it as well, and collectgarbage so that a
// loop of full collections (which run no instruction the hook counts) stops at once.
void install_interrupt_guards(lua_State* L);

// For the allocator, on the thread that runs plugin code: whether the program is ending (when
// `ending` is given) or the thread's call has an interrupt pending. Without `read_clock` only what
// needs no clock is tested (an interrupt already found, an abandoned run).
bool plugin_interrupt_pending(const std::atomic<bool>* ending, bool read_clock);

// A limit on the CPU time the calling thread uses from `started` on.
struct CpuBudget {
  ThreadCpuClock::time_point started;
  std::chrono::nanoseconds budget;
};

// What a thread's interrupt slot holds while a query (or a plugin's start) runs on it.
struct InterruptSlot {
  PluginQueryContext context;
  std::optional<CpuBudget> cpu;  // with fixed_timeout
  // Set for a call with a fixed budget (a plugin's start, an action, a detail view): what its
  // timeout reports; no scripting function lifts that budget.
  std::optional<PluginInterrupt> fixed_timeout;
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

// A handler call with a fixed budget on the calling thread: while it lives the handler stops
// after `budget` with the message of `on_timeout`, and no scripting function can lift that limit.
class ScopedCallBudget {
 public:
  ScopedCallBudget(std::chrono::nanoseconds budget, PluginInterrupt on_timeout);
  ~ScopedCallBudget();
  ScopedCallBudget(const ScopedCallBudget&) = delete;
  ScopedCallBudget& operator=(const ScopedCallBudget&) = delete;

  // The first interrupt found while this budget was the thread's, if any.
  std::optional<PluginInterrupt> interrupted() const { return context_.interrupted(); }

 private:
  ScopedQueryContext context_;
};

// The start of a plugin on the calling thread: while it lives the chunk and the handlers it
// runs stop with "plugin initialization timed out" once the thread has used `cpu_budget` of CPU
// time or the wall clock reaches `window_end`. Inside another start budget it changes nothing:
// a start has one budget, whatever parts it runs in.
class ScopedStartBudget {
 public:
  explicit ScopedStartBudget(std::chrono::nanoseconds cpu_budget = kPluginStartBudget,
                             std::optional<std::chrono::steady_clock::time_point> window_end = std::nullopt);
  ~ScopedStartBudget();
  ScopedStartBudget(const ScopedStartBudget&) = delete;
  ScopedStartBudget& operator=(const ScopedStartBudget&) = delete;

  // The first interrupt found while this start ran, if any; also asks the clocks, so that a
  // start that ran past its budget inside C code (where no hook runs) is caught when it returns.
  std::optional<PluginInterrupt> interrupted() const;

 private:
  std::optional<ScopedQueryContext> context_;
};

struct PluginHost;
// Why a call its caller stopped waiting for went unanswered: the program's end, else `timeout`.
PluginInterrupt unanswered_call(const PluginHost& host, PluginInterrupt timeout);

// call_plugin_handler within a fixed budget (ScopedCallBudget): past it the handler stops and the
// call fails with the message of `on_timeout` (or of the program's end), whatever the handler
// made of the interrupt.
Result<std::string> call_plugin_handler_within(lua_State* L, std::chrono::nanoseconds budget,
                                               PluginInterrupt on_timeout, std::string_view event,
                                               const json::Value& request,
                                               const std::optional<std::string>& item_id = std::nullopt,
                                               const std::optional<std::string>& action_id = std::nullopt);

}  // namespace vemra::plugin
